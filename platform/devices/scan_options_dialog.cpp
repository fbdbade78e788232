/*
 * Builds a modal dialog with one control per showable option of an open scanner and writes changed
 * values back to the device. The constructor lays rows out in columns of 18: a check box for
 * bools, a combo box for list-constrained options and an edit field otherwise, each filled with
 * the device's current value. FRows records the option name behind each control. Apply walks the
 * rows in order, sends only values that differ from the device's, and stops at the first refusal
 * with a message. ScanOptionsDialog repeats showing and applying until the user cancels or every
 * value is accepted.
 */
#include "platform/devices/scan_options_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/devices/sane_scanner.h"
#include "platform/ui/button.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/std_controls.h"

namespace kv {

namespace {

// Layout in pixels. A 40-option device needs ceil(40 / 18) = 3 columns, so it is 3 * 380 + 16 =
// 1156 wide.
constexpr int32_t kOptionRowHeight = 26;
constexpr int32_t kRowsPerColumn = 18;
constexpr int32_t kColumnWidth = 380;

// SANE's units as a dialog writes them after a value.
const char* UnitText(int32_t Unit) {
  // SANE_Unit numbers from 1 (pixel) to 6 (microseconds); 0 and any unknown unit add nothing.
  switch (Unit) {
    case 1: return " Pixel";
    case 2: return " Bit";
    case 3: return " mm";
    case 4: return " dpi";
    case 5: return " %";
    case 6: return " µs";
    default: return "";
  }
}

std::string NumberText(double V, bool Fixed) {
  char buf[64];
  // Integers print without decimals. Fixed values print with four decimals and trailing zeros
  // trimmed, so 1.5 shows as "1.5" and 2.0 as "2".
  if (!Fixed) std::snprintf(buf, sizeof buf, "%.0f", V);
  else {
    std::snprintf(buf, sizeof buf, "%.4f", V);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  return buf;
}

// A number as a user types it: a decimal point or comma; false for anything else.
bool ParseNumber(std::string Text, double& V) {
  // A comma becomes a point, so "2,5" parses as 2.5.
  std::replace(Text.begin(), Text.end(), ',', '.');
  const char* s = Text.c_str();
  char* end = nullptr;
  V = std::strtod(s, &end);
  while (end && *end == ' ') ++end;
  // Trailing spaces are accepted. Empty text, "12 mm", inf and nan are rejected.
  return end != s && end && *end == '\0' && std::isfinite(V);
}

// Options a dialog can show: active, settable, one value of a plain type.
bool Shown(const TScanOption& O) {
  if (!O.Active || !O.Settable) return false;
  switch (O.Type) {
    case sotBool:
    case sotInt:
    case sotFixed: return O.Size == 4;  // one word: value arrays (gamma tables) are left to the device
    case sotString: return true;
    default: return false;
  }
}

}  // namespace

TScanOptionsForm::TScanOptionsForm(TComponent* AOwner, TScanDevice& Device) : TForm(AOwner), FDevice(Device) {
  SetCaption("Scanner-Einstellungen");
  std::vector<const TScanOption*> shown;
  for (const TScanOption& o : Device.Options())
    if (Shown(o)) shown.push_back(&o);
  const int32_t columns = std::max<int32_t>(1, int32_t((shown.size() + kRowsPerColumn - 1) / kRowsPerColumn));
  // With no options, buttonsTop still reserves the height of one row, and the width never drops
  // below 260.
  const int32_t rows = std::min<int32_t>(int32_t(shown.size()), kRowsPerColumn);
  const int32_t width = columns * kColumnWidth + 16;
  const int32_t buttonsTop = 8 + std::max(rows, 1) * kOptionRowHeight + 8;
  SetBounds(0, 0, std::max(width, 260), buttonsTop + 40);
  for (size_t i = 0; i < shown.size(); ++i) {
    const TScanOption& o = *shown[i];
    // Option i goes to column i / 18 and row i % 18: i = 20 lands at x = 388, y = 60.
    const int32_t x = 8 + int32_t(i / kRowsPerColumn) * kColumnWidth;
    const int32_t y = 8 + int32_t(i % kRowsPerColumn) * kOptionRowHeight;
    const std::string title = o.Title.empty() ? o.Name : o.Title;
    TWinControl* control = nullptr;
    if (o.Type == sotBool) {
      auto* c = new TCheckBox(this);
      c->SetParent(this);
      c->SetCaption(title);
      double v = 0;
      // A failed read leaves v at 0, so the box starts unchecked.
      Device.GetNumber(o.Name, v);
      c->SetChecked(v != 0);
      c->SetBounds(x, y, kColumnWidth - 16, 22);
      control = c;
    } else {
      auto* label = new TLabel(this);
      label->SetParent(this);
      std::string caption = title;
      // A numeric range shows in the label, for example "(50..1200 dpi)", with its bounds
      // formatted as the values are.
      if (o.Constraint == scRange && o.Type != sotString)
        caption += " (" + NumberText(o.Min, o.Type == sotFixed) + ".." + NumberText(o.Max, o.Type == sotFixed) +
                   UnitText(o.Unit) + ")";
      else if (o.Type != sotString)
        caption += UnitText(o.Unit);
      label->SetCaption(caption);
      label->SetBounds(x, y + 3, 200, 18);
      if (o.Constraint == scStringList || o.Constraint == scWordList) {
        auto* c = new TComboBox(this);
        c->SetParent(this);
        std::string current;
        double number = 0;
        if (o.Type == sotString) Device.GetString(o.Name, current);
        else Device.GetNumber(o.Name, number);
        if (o.Constraint == scStringList)
          for (const std::string& s : o.Strings) c->AddItem(s);
        else
          for (double w : o.Words) c->AddItem(NumberText(w, o.Type == sotFixed));
        // The current value is matched by its text, so it is formatted exactly as the list items
        // are; 1.5 finds the item "1.5".
        c->SetItemIndex(c->IndexOf(o.Type == sotString ? current : NumberText(number, o.Type == sotFixed)));
        control = c;
      } else {
        auto* e = new TEdit(this);
        e->SetParent(this);
        std::string text;
        double number = 0;
        if (o.Type == sotString) Device.GetString(o.Name, text);
        else if (Device.GetNumber(o.Name, number)) text = NumberText(number, o.Type == sotFixed);
        e->SetText(text);
        control = e;
      }
      control->SetBounds(x + 204, y, kColumnWidth - 220, 22);
    }
    // Each control gets a unique name from its row number.
    control->SetName("Option" + std::to_string(i));
    // Rows keep the option name, not a pointer, because pointers into the device's option list go
    // stale when it reloads.
    FRows.push_back(TRow{o.Name, control});
  }
  OkButton = new TButton(this);
  OkButton->SetParent(this);
  OkButton->SetCaption("OK");
  OkButton->SetBounds(Width() - 170, buttonsTop, 75, 25);
  OkButton->SetDefault(true);
  OkButton->SetModalResult(mrOk);
  CancelButton = new TButton(this);
  CancelButton->SetParent(this);
  CancelButton->SetCaption("Abbrechen");
  CancelButton->SetBounds(Width() - 89, buttonsTop, 75, 25);
  CancelButton->SetCancel(true);
  CancelButton->SetModalResult(mrCancel);
}

TWinControl* TScanOptionsForm::ControlOf(const std::string& Name) const {
  for (const TRow& r : FRows)
    if (r.Name == Name) return r.Control;
  return nullptr;
}

bool TScanOptionsForm::Apply(std::string& Problem) {
  for (const TRow& r : FRows) {
    // A value sent before may have changed which options exist or apply.
    const TScanOption* o = FDevice.Option(r.Name);
    // Rows whose option vanished, or became inactive or read-only, are skipped without error.
    if (!o || !o->Active || !o->Settable) continue;
    TScanStatus st = ssGood;
    if (o->Type == sotString) {
      std::string want, have;
      if (auto* c = dynamic_cast<TComboBox*>(r.Control)) {
        // A combo box with nothing selected leaves the option as it is.
        if (c->ItemIndex() < 0) continue;
        want = c->Item(c->ItemIndex());
      } else {
        want = r.Control->Text();
      }
      // An unchanged value is not sent, so it cannot trigger an option reload.
      if (FDevice.GetString(r.Name, have) && have == want) continue;
      st = FDevice.SetString(r.Name, want);
    } else {
      double want = 0, have = 0;
      if (auto* b = dynamic_cast<TCheckBox*>(r.Control)) {
        want = b->Checked() ? 1 : 0;
      } else if (auto* c = dynamic_cast<TComboBox*>(r.Control)) {
        // An unparsable combo item is skipped silently; unparsable text in an edit field stops
        // Apply with a message.
        if (c->ItemIndex() < 0 || !ParseNumber(c->Item(c->ItemIndex()), want)) continue;
      } else if (!ParseNumber(r.Control->Text(), want)) {
        Problem = "\"" + r.Control->Text() + "\" ist keine Zahl (" + (o->Title.empty() ? o->Name : o->Title) + ").";
        return false;
      }
      // Values are compared exactly, so a value the device stored inexactly is sent again.
      if (FDevice.GetNumber(r.Name, have) && have == want) continue;
      st = FDevice.SetNumber(r.Name, want);
    }
    // Apply stops at the first refusal, and the rows applied before it stay applied on the device.
    if (st != ssGood) {
      Problem = (o->Title.empty() ? o->Name : o->Title) + ": " + ScanStatusText(st);
      return false;
    }
  }
  return true;
}

bool ScanOptionsDialog(TScanDevice& Device) {
  // The form lives across rounds of the loop, so after a refusal the user sees their own entries
  // again.
  auto form = std::make_unique<TScanOptionsForm>(nullptr, Device);
  for (;;) {
    if (form->ShowModal() != mrOk) return false;
    std::string problem;
    if (form->Apply(problem)) return true;
    MessageDlg("Der Scanner hat eine Einstellung nicht übernommen: " + problem, mtWarning, TMsgDlgButtons{mbOK}, 0);
  }
}

}  // namespace kv
