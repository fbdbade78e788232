// A dialog service for the fuzz targets that drive windows: every question
// gets "No" (so closing never saves), every form Cancel, every prompt nothing;
// nothing waits for a person.
#pragma once
#include <cstdint>
#include <string>

#include "platform/ui/dialogs.h"

namespace kv::fuzz {

class TNoDialogs : public TDialogService {
 public:
  TModalResult MessageDlg(const TDialogRequest&) override { return mrNo; }
  int32_t MessageBox(const TDialogRequest&) override { return 7; /* IDNO */ }
  bool InputQuery(const TDialogRequest&, std::string&) override { return false; }
  TModalResult RunModal(TCustomForm&) override { return mrCancel; }
};

}  // namespace kv::fuzz
