// The input gate of the filter dialog and its editor.
#include "app/filters/input_gate.h"

#include <algorithm>
#include <utility>

namespace kv {

void TInputGate::Pass(intptr_t Key, std::function<void()> Action) {
  if (!Action) return;
  if (Closed()) {
    const auto same = std::find_if(FQueue.begin(), FQueue.end(), [Key](const TQueued& Q) { return Key && Q.Key == Key; });
    if (same != FQueue.end())
      same->Action = std::move(Action);
    else
      FQueue.push_back({Key, std::move(Action)});
    return;
  }
  ++FDepth;
  try {
    Action();
  } catch (...) {
    --FDepth;
    throw;
  }
  Leave();
}

TNotifyEvent TInputGate::Handler(std::function<void()> Action, bool Coalesce) {
  return [this, Action = std::move(Action), Coalesce](TObject* Sender) {
    Pass(Coalesce ? reinterpret_cast<intptr_t>(Sender) : 0, Action);
  };
}

void TInputGate::RunClosed(const std::function<void()>& Work) {
  ++FClosed;
  ++FDepth;
  try {
    Work();
  } catch (...) {
    --FClosed;
    --FDepth;
    throw;
  }
  --FClosed;
  Leave();
}

// The queue runs only from the outermost handler: a queued action may free
// the control whose handler is still on the stack further in.
void TInputGate::Leave() {
  --FDepth;
  if (FDepth > 0 || FFlushing) return;
  struct TFlushing {
    bool& Flag;
    explicit TFlushing(bool& F) : Flag(F) { Flag = true; }
    ~TFlushing() { Flag = false; }
  } flushing(FFlushing);
  while (!FQueue.empty() && !Closed()) {
    TQueued next = std::move(FQueue.front());
    FQueue.erase(FQueue.begin());
    Pass(next.Key, std::move(next.Action));
  }
}

}  // namespace kv
