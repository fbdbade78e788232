// The input gate of the filter dialog and its editor.
#include "app/filters/input_gate.h"

#include <algorithm>
#include <utility>

#include "platform/rtl/component.h"

namespace kv {

// Hears of the end of every component a queued action is tied to.
class TInputGate::TWatch : public TComponent {
 public:
  explicit TWatch(TInputGate& Gate) : TComponent(nullptr), FGate(Gate) {}

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // A component only moving to another owner is announced the same way; it lives on.
    if (Operation == opRemove && AComponent && AComponent->ComponentState().Contains(csDestroying))
      FGate.Forget(AComponent);
  }

 private:
  TInputGate& FGate;
};

TInputGate::TInputGate() : FWatch(std::make_unique<TWatch>(*this)) {}

TInputGate::~TInputGate() {
  FQueue.clear();
  FWatch.reset();
}

void TInputGate::Pass(intptr_t Key, std::function<void()> Action, TComponent* Owner) {
  Submit({Key, std::move(Action), {Owner, nullptr}});
}

TNotifyEvent TInputGate::Handler(std::function<void()> Action, bool Coalesce, TComponent* Owner) {
  return [this, Action = std::move(Action), Coalesce, Owner](TObject* Sender) {
    Submit({Coalesce ? reinterpret_cast<intptr_t>(Sender) : 0, Action, {Owner, dynamic_cast<TComponent*>(Sender)}});
  };
}

void TInputGate::Submit(TQueued Item) {
  if (!Item.Action) return;
  if (Closed()) {
    const intptr_t key = Item.Key;
    const auto same = std::find_if(FQueue.begin(), FQueue.end(), [key](const TQueued& Q) { return key && Q.Key == key; });
    Watch(Item);
    if (same != FQueue.end()) {
      TQueued old = std::exchange(*same, std::move(Item));
      Unwatch(old);
    } else {
      FQueue.push_back(std::move(Item));
    }
    return;
  }
  ++FDepth;
  try {
    Item.Action();
  } catch (...) {
    --FDepth;
    throw;
  }
  Leave();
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

void TInputGate::Clear() {
  std::vector<TQueued> dropped = std::move(FQueue);
  FQueue.clear();
  for (const TQueued& q : dropped) Unwatch(q);
}

void TInputGate::Watch(const TQueued& Item) {
  for (TComponent* c : Item.Lives)
    if (c) FWatch->FreeNotification(c);
}

void TInputGate::Unwatch(const TQueued& Item) {
  for (TComponent* c : Item.Lives) {
    if (!c) continue;
    const bool needed = std::any_of(FQueue.begin(), FQueue.end(), [c](const TQueued& Q) {
      return Q.Lives[0] == c || Q.Lives[1] == c;
    });
    if (!needed) FWatch->RemoveFreeNotification(c);
  }
}

void TInputGate::Forget(TComponent* Gone) {
  std::vector<TQueued> dropped;
  for (auto it = FQueue.begin(); it != FQueue.end();) {
    if (it->Lives[0] == Gone || it->Lives[1] == Gone) {
      dropped.push_back(std::move(*it));
      it = FQueue.erase(it);
    } else {
      ++it;
    }
  }
  for (TQueued& q : dropped) {
    std::replace(q.Lives.begin(), q.Lives.end(), Gone, static_cast<TComponent*>(nullptr));  // told already
    Unwatch(q);
  }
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
    Unwatch(next);
    Submit(std::move(next));
  }
}

}  // namespace kv
