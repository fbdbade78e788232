#include "app/settings/main_settings.h"

#include "app/catalog/catalog_frame.h"
#include "app/helpers/size_units.h"
#include "imaging/model/im_bitmap.h"
#include "platform/rtl/strings.h"
#include "platform/system/sound.h"

namespace kv {

namespace {

TMainSetting Text(const char* Name, const char* Default) {
  return {Name, TVariant(std::string(Default)), false, 0, 0, false};
}
TMainSetting Flag(const char* Name, bool Default) { return {Name, TVariant(Default), false, 0, 0, false}; }
TMainSetting Whole(const char* Name, int32_t Default, int32_t Min, int32_t Max) {
  return {Name, TVariant(Default), true, double(Min), double(Max), false};
}

// The cache sizes in megabytes, as far as the options dialog's fields go.
constexpr int32_t kMaxCacheMegabytes = 9999999;
// A user unit per inch: any positive number, far enough from 0 that sizes in it stay finite.
constexpr double kMinUserUnit = 0.0001;
constexpr double kMaxUserUnit = 1000000;

}  // namespace

const std::vector<TMainSetting>& MainSettings() {
  static const std::vector<TMainSetting> list = {
      Text("Version", ""),
      Whole("Rulertyp", 0, 0, kLengthUnitCount - 1),
      Whole("Resolutiontyp", 0, 0, kResolutionUnitCount - 1),
      Flag("AutoZoomFenster", true),
      Flag("AutoFensterAnpassen", true),
      // The language list's entry; the choice itself is kept beside the program.
      Whole("Language", 0, 0, 255),
      Flag("ShowInfoForm", false),
      // Kept as written by hand (no dialog edits it): user units per inch.
      {"Userunit", TVariant(int32_t(1)), true, kMinUserUnit, kMaxUserUnit, true},
      Text("LastWorkingDir", ""),
      Whole("CacheMem", 10, 0, kMaxCacheMegabytes),
      Whole("CacheDisk", 100, 0, kMaxCacheMegabytes),
      Whole("maxHistory", 50, 0, 10000),
      Text("CatalogInfo", "Info=265"),
      Text("Catalogfontoptions", ""),
      Whole("CatalogGridsize", 15, 0, 1000),
      Whole("CatalogWidth", 100, 1, 10000),
      Whole("CatalogHeight", 70, 1, 10000),
      Text("CatalogSort", ""),
      Whole("CatalogArrange", 0, carCells, carDetailed),
      Flag("CatalogArrHor", false),
      Text("BrowserSort", ""),
      Whole("BrowserArrange", 0, carCells, carDetailed),
      Flag("BrowserArrHor", false),
      Text("BackgroundImage", "background.jpg"),
      Flag("NoWelcome", false),
      Whole("maxundo", 1, 0, 1000),
      Whole("undomode", skBitmap, skHeap, skBitmap),
      Flag("textshadow", true),
      Flag("Backgroundadjust", true),
      Text("Scanoptions", ""),
      Text("SoundDevice", kDefaultSoundDevice),
      // Most threads an image operation runs on; 0 uses every core.
      Whole("KernelThreads", 0, 0, 1024),
  };
  return list;
}

const TMainSetting* FindMainSetting(std::string_view Name) {
  for (const TMainSetting& s : MainSettings())
    if (SameText(s.Name, Name)) return &s;
  return nullptr;
}

}  // namespace kv
