/*
 * Keeps four lists of filter items, each registered with a caption, keyword, tag, category and
 * parameters. The four lists are built together the first time any of their accessors is called.
 * Menus are built from a list, with entries ordered by tag and grouped by category. An item is
 * written as a command line, and ApplyCommandParams reads its parameter values back from such a
 * line. The same lines are kept in the registry, under a name taken from the item, so a filter's
 * last values come back the next time. Parameter text is read as a number with either decimal
 * separator.
 */
#include "app/filters/filter_catalogue.h"

#include <algorithm>
#include <cmath>

#include "app/params/param_strings.h"
#include "imaging/processing/ff_files.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/stored_number.h"
#include "platform/rtl/strings.h"
#include "platform/system/registry.h"

namespace kv {

tfilteritem::tfilteritem() = default;
tfilteritem::~tfilteritem() = default;

tfilterclass::tfilterclass() = default;
tfilterclass::~tfilterclass() = default;

// The item is the object stored next to its list name in FList, so it is cast back on the way out.
tfilteritem* tfilterclass::Items(int32_t Index) const { return static_cast<tfilteritem*>(FList.Objects(Index)); }
std::string tfilterclass::Names(int32_t Index) const { return FList.Strings(Index); }
void tfilterclass::Add(const std::string& ListName, tfilteritem* Item) { FList.AddObject(ListName, Item); }
void tfilterclass::Delete(int32_t Index) { FList.Delete(Index); }

// Only built-in items can match, compared without case; the first match in list order wins, and
// null means no match.
tfilteritem* tfilterclass::FindKeyword(const std::string& Keyword) const {
  for (int32_t i = 0; i < Count(); ++i) {
    tfilteritem* item = Items(i);
    if (item->Kind == fkBuiltin && SameTextNoCase(item->Keyword, Keyword)) return item;
  }
  return nullptr;
}

// The entry goes before the first entry whose tag is greater, so equal tags keep their insertion
// order: with tags 10, 20, 20, 30 a new 20 lands at index 3, before the 30; an empty menu takes it
// at 0.
void InsertByTag(TMenuItem* Menu, TMenuItem* Item, int32_t Tag) {
  int32_t at = Menu->Count();
  for (int32_t i = 0; i < Menu->Count(); ++i)
    if (Menu->Items(i)->Tag() > Tag) {
      at = i;
      break;
    }
  Menu->Insert(at, Item);
}

namespace {

// The entry carries its catalogue and item, so a click handler can find the filter it stands for.
tmymenuitem* NewEntry(TMenuItem* Menu, tfilterclass* Catalogue, tfilteritem* Item, const std::string& Caption,
                      const TNotifyEvent& OnClick) {
  auto* entry = new tmymenuitem(Menu);
  entry->SetCaption(Caption);
  entry->Text = Caption;
  entry->Catalogue = Catalogue;
  entry->Filter = Item;
  entry->SetTag(Item->Tag);
  entry->OnClick = OnClick;
  return entry;
}

}  // namespace

// An uncategorised item gets its own entry. In category mode there is one entry per category,
// carried by the first item of that category. Otherwise each category gets a submenu tagged with
// its first item's tag.
void tfilterclass::BuildMenu(TMenuItem* Menu, TFilterMenuMode Mode, const TNotifyEvent& OnClick) {
  if (!Menu) return;
  for (int32_t i = 0; i < Count(); ++i) {
    tfilteritem* item = Items(i);
    if (item->Category.empty()) {
      InsertByTag(Menu, NewEntry(Menu, this, item, item->Caption + "...", OnClick), item->Tag);
      continue;
    }
    if (Mode == fmmCategories) {
      const std::string caption = item->Category + "...";
      if (!Menu->Find(caption)) InsertByTag(Menu, NewEntry(Menu, this, item, caption, OnClick), item->Tag);
      continue;
    }
    // A submenu the window already made (empty until filled here) is the one to fill.
    TMenuItem* sub = Menu->Find(item->Category);
    if (!sub) {
      sub = new TMenuItem(Menu);
      sub->SetCaption(item->Category);
      sub->SetTag(item->Tag);
      InsertByTag(Menu, sub, item->Tag);
    }
    InsertByTag(sub, NewEntry(sub, this, item, item->Caption + "...", OnClick), item->Tag);
  }
}

// The counts are clamped, so a negative count becomes 0 and one above the maximum becomes the
// maximum; the item is listed under its caption.
void RegisterFilter(tfilterclass& Catalogue, tfilteritem* Item, const std::string& Caption,
                    const std::string& Keyword, int32_t Tag, const std::string& Category, int32_t RowCount,
                    int32_t ParamCount) {
  Item->Kind = fkBuiltin;
  Item->Caption = Caption;
  Item->Keyword = Keyword;
  Item->Tag = Tag;
  Item->Category = Category;
  Item->RowCount = std::clamp(RowCount, 0, kMaxSuggestionRows);
  Item->ParamCount = std::clamp(ParamCount, 0, kMaxFilterParams);
  Catalogue.Add(Caption, Item);
}

void AddParameter(tfilterclass&, tfilterparam& Param, const std::string& Name, uint8_t Typ,
                  const std::string& Default, const std::string& Min, const std::string& Max,
                  const std::string& Increment) {
  // A parameter starts at its default.
  Param.Name = Name;
  Param.Typ = Typ;
  Param.Value = Default;
  Param.Default = Default;
  Param.Min = Min;
  Param.Max = Max;
  Param.Increment = Increment;
}

// A row outside the table is ignored; values fill parameters from the first, and any beyond
// kMaxFilterParams are dropped.
void SetSuggestionRow(tfilterclass&, tfilteritem& Item, int32_t Row, std::initializer_list<std::string> Values) {
  if (Row < 0 || Row >= kMaxSuggestionRows) return;
  int32_t i = 0;
  for (const std::string& v : Values) {
    if (i >= kMaxFilterParams) break;
    Item.Params[size_t(i++)].Suggestions[size_t(Row)] = v;
  }
}

namespace {

struct TCatalogues {
  tfilterclass Filters, Images, Colours, Camera;
  TCatalogues() { RegisterBuiltinFilters(Filters, Images, Colours, Camera); }
};

TCatalogues& Catalogues() {
  // A function-local static, so the four catalogues are registered once, on first use.
  static TCatalogues c;
  return c;
}

}  // namespace

tfilterclass& FilterCatalogue() { return Catalogues().Filters; }
tfilterclass& ImageCatalogue() { return Catalogues().Images; }
tfilterclass& ColorCatalogue() { return Catalogues().Colours; }
tfilterclass& CameraCatalogue() { return Catalogues().Camera; }

// Built-in items give "Effect Name=<keyword>" with one ParamN per parameter. User filters give
// only their file. Any other kind gives the file, its number and always eight parameters, whatever
// ParamCount says.
std::string FilterItemToCommand(const tfilteritem* Item) {
  if (!Item) return "";
  // A quote in a file's name or a value is doubled (QuoteParamValue), so that the line reads it back whole.
  switch (Item->Kind) {
    case fkBuiltin: {
      std::string s = "Effect Name=" + QuoteParamValue(Item->Keyword);
      for (int32_t i = 0; i < Item->ParamCount; ++i)
        s += " Param" + IntToStr(i + 1) + "=" + QuoteParamValue(Item->Params[size_t(i)].Value);
      return s;
    }
    case fkUserFilter: return "ACF Name=" + QuoteParamValue(Item->FilePath);
    default: {
      std::string s = "FFL Name=" + QuoteParamValue(Item->FilePath) + " Num=" + IntToStr(Item->FilterNumber);
      for (int32_t i = 0; i < 8; ++i)
        s += " Param" + IntToStr(i + 1) + "=" + QuoteParamValue(Item->Params[size_t(i)].Value);
      return s;
    }
  }
}

void ApplyCommandParams(tfilteritem& Item, const std::string& Line) {
  // Filter Factory items read at least eight values, and no item reads past kMaxFilterParams. A
  // missing or empty value leaves the current one, so a line cannot set a parameter to empty.
  const int32_t n = Item.Kind == fkFilterFactory ? std::max(Item.ParamCount, 8) : Item.ParamCount;
  for (int32_t i = 0; i < std::min(n, kMaxFilterParams); ++i) {
    const std::string v = ReadParamString(Line, "Param" + IntToStr(i + 1), "");
    if (!v.empty()) Item.Params[size_t(i)].Value = v;
  }
}

// An empty name means the item's settings are neither loaded nor stored. Filter 3 in a file
// "set.ffl" is stored as "set.ffl3".
std::string FilterSettingsName(const tfilteritem& Item) {
  switch (Item.Kind) {
    case fkBuiltin: return Item.Keyword;
    case fkFilterFactory: return ExtractFileName(Item.FilePath) + IntToStr(Item.FilterNumber);
    default: return "";
  }
}

void LoadFilterSettings(tfilteritem& Item) {
  const std::string name = FilterSettingsName(Item);
  if (name.empty()) return;
  TRegistry r(KEY_READ);
  // A missing key or value leaves the item's values as they are.
  if (!r.OpenKeyReadOnly(kFilterSettingsKey) || !r.ValueExists(name)) return;
  ApplyCommandParams(Item, r.ReadString(name));
}

void StoreFilterSettings(const tfilteritem& Item) {
  const std::string name = FilterSettingsName(Item);
  if (name.empty()) return;
  TRegistry r;
  if (!r.OpenKey(kFilterSettingsKey, true)) return;
  // The key is made if needed; the whole command line is stored, and only its ParamN values are
  // read back.
  r.WriteString(name, FilterItemToCommand(&Item));
}

namespace {
// Parameters come from files (the catalogue, the stored settings, batches),
// written with '.' or, on a German desktop, with a decimal comma: either
// reads alike under every locale, so a batch runs the same everywhere.
bool FilterParamNumber(const std::string& Text, double& Value) {
  // The stored form is tried before the locale's. Infinite or NaN results count as unreadable.
  return (TryStoredTextToFloat(Text, Value) || TryStrToFloat(Text, Value)) && std::isfinite(Value);
}
}  // namespace

// "20.0" gives 20 through the real path; unreadable text gives 0.
int32_t FilterParamInt(const std::string& Value) {
  const std::string t = Trim(Value);
  int32_t i = 0;
  if (TryStrToInt(t, i)) return i;
  // Suggestion rows hold reals such as "20.0" for integer parameters.
  double d = 0;
  if (FilterParamNumber(t, d)) return Round32(d);
  return 0;
}

// Reals are tried first and integers second; unreadable text gives 0.
double FilterParamFloat(const std::string& Value) {
  const std::string t = Trim(Value);
  double d = 0;
  if (FilterParamNumber(t, d)) return d;
  int32_t i = 0;
  if (TryStrToInt(t, i)) return i;
  return 0;
}

}  // namespace kv
