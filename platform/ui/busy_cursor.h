// The hourglass for the life of a scope: the cursor before it comes back after.
#pragma once
#include "platform/ui/cursors.h"
#include "platform/ui/forms.h"

namespace kv {

class TBusyCursor {
 public:
  TBusyCursor() : FSaved(Screen ? Screen->Cursor() : crDefault) {
    if (Screen) Screen->SetCursor(crHourGlass);
  }
  ~TBusyCursor() {
    if (Screen) Screen->SetCursor(FSaved);
  }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  TCursor FSaved;
};

}  // namespace kv
