// Holds back a window's handlers while it runs work that lets messages run
// (a filter whose progress keeps the screen alive): a key, a click or a timer
// arriving then would change or free what the work is using. What arrives
// meanwhile is queued and runs once the work and every handler of the window
// have returned, so no input is lost and nothing runs against lent state.
// A queued action is tied to what it acts on: when that is freed first (an
// earlier action rebuilt the panel it sat on), the action is dropped unrun.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/object.h"

namespace kv {

class TComponent;

class TInputGate {
 public:
  TInputGate();
  ~TInputGate();
  TInputGate(const TInputGate&) = delete;
  TInputGate& operator=(const TInputGate&) = delete;

  // Runs Action now, or queues it while work runs. A later action under the
  // same Key replaces one still queued (several keys typed into one field
  // make one update). Key 0 never replaces. Owner is what Action acts on
  // (nullptr: nothing that can go before the gate); freeing it drops Action
  // from the queue.
  void Pass(intptr_t Key, std::function<void()> Action, TComponent* Owner = nullptr);
  // An event handler that passes Action through the gate, tied to Owner and
  // to the control whose event it is; with Coalesce the sender is the key (a
  // control's changes replace each other while queued).
  TNotifyEvent Handler(std::function<void()> Action, bool Coalesce = false, TComponent* Owner = nullptr);
  // Runs Work with the gate closed.
  void RunClosed(const std::function<void()>& Work);
  // True while work runs.
  bool Closed() const { return FClosed > 0; }
  // Actions waiting for the work to end.
  size_t Queued() const { return FQueue.size(); }
  // Drops what is queued (the window goes away).
  void Clear();

 private:
  class TWatch;
  struct TQueued {
    intptr_t Key = 0;
    std::function<void()> Action;
    std::array<TComponent*, 2> Lives{};  // the owner and the sender
  };
  void Submit(TQueued Item);
  void Watch(const TQueued& Item);
  // Stops watching what no queued action needs any more.
  void Unwatch(const TQueued& Item);
  // A watched component is being freed: its actions go.
  void Forget(TComponent* Gone);
  void Leave();

  std::unique_ptr<TWatch> FWatch;
  std::vector<TQueued> FQueue;
  int32_t FClosed = 0;
  int32_t FDepth = 0;  // handlers of the window on the stack
  bool FFlushing = false;
};

}  // namespace kv
