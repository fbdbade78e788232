/*
 * Loads and saves pictures for the image tools without opening a window, finds the newest image
 * window, and picks between a user's copy and a shipped copy of a data file. A load reads into a
 * bitmap of its own and hands the result to the caller only after it has succeeded, converting it
 * to pf24bit when needed. A save works on a copy of the caller's bitmap. Both paths turn any
 * library exception or aborted load or save into ECommandError, so a command sees a single error
 * type.
 */
#include "app/tools/tool_files.h"

#include <algorithm>
#include <filesystem>

#include "app/catalog/image_source.h"
#include "app/interpreter/interpreter.h"
#include "app/params/param_strings.h"
#include "imaging/formats/imager_io.h"
#include "imaging/processing/convert_bits.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/system/paths.h"

namespace kv {

namespace {

std::string CannotLoad(const std::string& FileName) { return "Kann Datei " + FileName + " nicht laden."; }

}  // namespace

// Reads into a local bitmap so that a failed load leaves Bitmap unchanged. A load that throws,
// aborts or yields an empty bitmap raises the same "cannot load" message.
void LoadToolPicture(const std::string& FileName, TBitmap& Bitmap, int32_t* Dpi) {
  TBitmap read;
  TImagerIO io(nullptr);
  io.AttachBitmap(&read);
  try {
    io.LoadFromFileByExtension(FileName);
  } catch (const Exception&) {
    throw ECommandError(CannotLoad(FileName));
  }
  if (io.Aborted() || read.Empty()) throw ECommandError(CannotLoad(FileName));
  // Dpi is filled before any conversion and only after the load has succeeded, so a failed load
  // leaves *Dpi unchanged.
  if (Dpi) *Dpi = io.Params().DpiX;
  // A pf24bit picture is handed over as it is; any other pixel format is first widened row by row
  // into a second bitmap.
  if (read.PixelFormat() == pf24bit) {
    Bitmap.TakeOver(read);
    return;
  }
  TBitmap wide;
  TProgressRec none;
  ConvertTo24BitRows(read, wide, none);
  Bitmap.TakeOver(wide);
}

void SaveToolPicture(const std::string& FileName, const TBitmap& Bitmap, int32_t Dpi) {
  // The attached bitmap is a copy, because AttachBitmap takes a non-const pointer while Bitmap is
  // const.
  TBitmap copy;
  copy.Assign(&Bitmap);
  TImagerIO io(nullptr);
  io.AttachBitmap(&copy);
  // Dpi 0, the default, or a negative value keeps the resolution that the new TImagerIO starts
  // with.
  if (Dpi > 0) {
    io.Params().DpiX = Dpi;
    io.Params().DpiY = Dpi;
  }
  SaveByExtension(io, FileName);
}

void SaveByExtension(TImagerIO& Io, const std::string& FileName) {
  try {
    Io.SaveToFileByExtension(FileName);
  } catch (const Exception& e) {
    throw ECommandError("Kann " + FileName + " nicht speichern: " + e.Message());
  }
  // A save can give up without throwing; its abort reason then goes into the same message as an
  // exception's text.
  if (Io.Aborted()) throw ECommandError("Kann " + FileName + " nicht speichern: " + Io.AbortReason());
}

std::vector<std::string> ListFolderImageSource(const std::string& Params) {
  // A parameter text without "SourceMode" reads as -1, so only an explicit mode 1 lists anything.
  if (ReadParamInt(Params, "SourceMode", -1) != 1) return {};
  return ListImageSource(Params);
}

}  // namespace kv

#include "app/child/child_window.h"
#include "app/layer/imager_layer.h"
#include "app/main/main_form.h"

namespace kv {

Tchild& NewestChild(Tform1& Form) {
  // Walks the children from the newest back, so the most recently created Tchild that has an image
  // control wins, whatever child is active.
  const auto& order = Form.MDIChildrenInCreationOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (auto* c = dynamic_cast<Tchild*>(*it); c && c->imager1) return *c;
  throw ECommandError("Das Bildfenster konnte nicht angelegt werden");
}

timagerlayer& NewestImage(Tform1& Form) { return *NewestChild(Form).imager1; }

}  // namespace kv

namespace kv {

std::string UserFile(const std::string& Name) {
  const std::string user = UserDataFolder() + Name;
  const std::string shipped = ProgramFolder() + Name;
  // The user's copy wins when it exists. It is also returned when neither copy exists, so a new
  // file is written to the data folder.
  return FileExists(user) || !FileExists(shipped) ? user : shipped;
}

}  // namespace kv
