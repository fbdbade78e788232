// Holds back a window's handlers while it runs work that lets messages run
// (a filter whose progress keeps the screen alive): a key, a click or a timer
// arriving then would change or free what the work is using. What arrives
// meanwhile is queued and runs once the work and every handler of the window
// have returned, so no input is lost and nothing runs against lent state.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/rtl/object.h"

namespace kv {

class TInputGate {
 public:
  // Runs Action now, or queues it while work runs. A later action under the
  // same Key replaces one still queued (several keys typed into one field
  // make one update). Key 0 never replaces.
  void Pass(intptr_t Key, std::function<void()> Action);
  // An event handler that passes Action through the gate; with Coalesce the
  // sender is the key (a control's changes replace each other while queued).
  TNotifyEvent Handler(std::function<void()> Action, bool Coalesce = false);
  // Runs Work with the gate closed.
  void RunClosed(const std::function<void()>& Work);
  // True while work runs.
  bool Closed() const { return FClosed > 0; }
  // Drops what is queued (the window goes away).
  void Clear() { FQueue.clear(); }

 private:
  struct TQueued {
    intptr_t Key;
    std::function<void()> Action;
  };
  void Leave();

  std::vector<TQueued> FQueue;
  int32_t FClosed = 0;
  int32_t FDepth = 0;  // handlers of the window on the stack
  bool FFlushing = false;
};

}  // namespace kv
