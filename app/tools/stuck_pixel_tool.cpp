/*
 * The stuck-pixel dialog gathers a list of pixel entries in a memo, either typed in or found in a
 * dark exposure. On "Ausführen" it turns that list into a StuckPixel line whose entries sit under
 * parameter "p". ShowStuckPixelDialog hands that line to the main form's interpreter only when the
 * dialog closes with OK and a line was built. RunStuckPixel then reads the "p" list back, sets an
 * undo point and has FixStuckPixels repair the current picture in place.
 */
#include "app/tools/stuck_pixel_tool.h"

#include <algorithm>
#include <memory>

#include "app/interpreter/interpreter.h"
#include "app/layer/imager_layer.h"
#include "app/main/main_form.h"
#include "app/params/param_strings.h"
#include "app/settings/form_storage1.h"
#include "app/tools/tool_files.h"
#include "components/controls/kv_spin.h"
#include "imaging/processing/stuck_pixels.h"
#include "imaging/views/open_save_dialog.h"
#include "platform/graphics/bitmap.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/ui/button.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/memo.h"
#include "platform/ui/std_controls.h"

namespace kv {

Tdefpixform::Tdefpixform(TComponent* AOwner, Tform1* AMain)
    : TToolDialog(AOwner, "defpixform", "Stuck Pixel (Defekte Pixel)"), FMain(AMain) {
  // Makes a spin edit that runs from 0 to Max and starts at Default, lays it out 120 by 23 beside
  // its caption, and registers it under Name so its value is saved and restored with the dialog.
  auto spin = [this](const std::string& Caption, const char* Name, int32_t Max, int32_t Default) {
    auto* e = new TKvSpinEdit(this);
    e->SetName(Name);
    e->SetMinValue(0);
    e->SetMaxValue(Max);
    e->SetValue(Default);
    AddSized(Caption, e, 120, 23);
    AddStored(Name, e);
    return e;
  };
  KvSpinEdit11 = spin("Toleranz", "KvSpinEdit11", 255, 50);
  KvSpinEdit1 = spin("Max Pixel", "KvSpinEdit1", 99999999, 40);
  Button3 = new TButton(this);
  Button3->SetName("Button3");
  Button3->SetCaption("Verdunkelte Aufnahme ...");
  AddFrame(Button3, 25);
  Button3->SetWidth(200);
  Button3->OnClick = [this](TObject*) {
    // Reads a file only when a main window with an open dialog exists and the user confirmed a
    // file in it.
    if (FMain && FMain->OpenDialog1 && FMain->executeopendialog()) ReadDarkFrame(FMain->OpenDialog1->FileName());
  };
  // The list gets a row of the layout of its own, so the buttons come below it.
  Memo1 = new TMemo(this);
  Memo1->SetName("Memo1");
  AddFrame(Memo1, 160);
  AddStored("Memo1.Lines", Memo1);
  AddButtons("Ausführen", 241);
  OnRun = [this](TObject*) {
    TStringList lines;
    Memo1->GetLines(lines);
    ResultLine = "StuckPixel" + WriteParamStrings("p", lines);
  };
}

// A failed load shows the error and returns false with the memo unchanged. Otherwise the memo is
// replaced by the entries found, even when tooMany cut the search short; the warning then follows.
bool Tdefpixform::ReadDarkFrame(const std::string& FileName) {
  TBitmap dark;
  try {
    LoadToolPicture(FileName, dark);
  } catch (const Exception& e) {
    ShowErrorBox(e.Message());
    return false;
  }
  bool tooMany = false;
  // Clamped to the same ranges the spin edits carry, so the search never gets a negative tolerance
  // or limit, whatever text the edits hold.
  const int32_t tolerance = std::clamp(KvSpinEdit11->AsInteger(), 0, 255);
  const int32_t most = std::clamp(KvSpinEdit1->AsInteger(), 0, 99999999);
  const std::vector<std::string> found = FindDarkFramePixels(dark, tolerance, most, tooMany);
  TStringList lines;
  for (const std::string& p : found) lines.Add(p);
  Memo1->SetLines(lines);
  if (tooMany) ShowMessage(kTooManyPixels);
  return true;
}

void RunStuckPixel(TCommandRun& Run) {
  timagerlayer& imager = Run.Imager();
  Run.UndoPoint();
  // The repair copies colours between pixels: a palette or 1-bit picture
  // becomes a true-colour one first (the undo point above keeps the original).
  if (imager.Bitmap().PixelFormat() != pf24bit) imager.ConvertTo24Bit();
  TStringList list;
  Run.List("p", list);
  std::vector<std::string> entries;
  for (int32_t i = 0; i < list.Count(); ++i) entries.push_back(list.Get(i));
  FixStuckPixels(imager.Bitmap(), entries);
  imager.Update();
}

void ShowStuckPixelDialog(Tform1& Form) {
  // With no owner, the unique_ptr alone destroys the dialog, and TToolDialog's destructor then
  // raises the settings' last save.
  auto dlg = std::make_unique<Tdefpixform>(nullptr, &Form);
  // Cancel, or a run that left ResultLine empty, sends nothing to the interpreter.
  if (dlg->ShowModal() != mrOk || dlg->ResultLine.empty()) return;
  Form.interpreter(&Form, dlg->ResultLine);
}

}  // namespace kv
