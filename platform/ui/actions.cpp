// Actions and action lists.
#include "platform/ui/actions.h"

#include <algorithm>
#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/ui/application.h"

namespace kv {

TBasicAction::TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}

// The client list is emptied without telling any client of the end.
TBasicAction::~TBasicAction() {
  Destroying();
  FClients.clear();
}

bool TBasicAction::Execute() {
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

// A null client, or one already registered, is ignored, so each client hears of a change once.
void TBasicAction::RegisterClient(TActionClient* Client) {
  if (Client && std::find(FClients.begin(), FClients.end(), Client) == FClients.end()) FClients.push_back(Client);
}

void TBasicAction::UnRegisterClient(TActionClient* Client) {
  FClients.erase(std::remove(FClients.begin(), FClients.end(), Client), FClients.end());
}

// A client that unregisters while an earlier one is being told is no longer in FClients and is
// skipped, so it is never called after leaving.
void TBasicAction::Change() {
  const std::vector<TActionClient*> clients = FClients;  // a client may leave while told
  for (TActionClient* c : clients)
    if (std::find(FClients.begin(), FClients.end(), c) != FClients.end()) c->ActionChanged(this);
}

TCustomActionList::TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomActionList::~TCustomActionList() {
  // Actions owned elsewhere outlive the list: they must not point at it.
  const std::vector<TCustomAction*> actions = FActions;
  // The loop runs over a copy because SetActionList(nullptr) calls RemoveAction, which erases from
  // FActions during the loop.
  for (TCustomAction* a : actions) a->SetActionList(nullptr);
}

TCustomAction* TCustomActionList::Actions(int32_t Index) const {
  if (Index < 0 || Index >= ActionCount()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FActions[size_t(Index)];
}

// The first match in join order wins when two actions share a name.
TCustomAction* TCustomActionList::FindAction(const std::string& AName) const {
  for (TCustomAction* a : FActions)
    if (SameText(a->Name(), AName)) return a;
  return nullptr;
}

// handled starts false, so a handler that never sets it leaves the action unhandled, and
// TCustomAction::Execute goes on to the application.
bool TCustomActionList::ExecuteAction(TBasicAction* Action) {
  if (!OnExecute) return false;
  bool handled = false;
  OnExecute(Action, handled);
  return handled;
}

// Adding an action that is already a member is ignored, so each action appears once however often
// SetActionList runs.
void TCustomActionList::AddAction(TCustomAction* Action) {
  if (std::find(FActions.begin(), FActions.end(), Action) == FActions.end()) FActions.push_back(Action);
}

void TCustomActionList::RemoveAction(TCustomAction* Action) {
  FActions.erase(std::remove(FActions.begin(), FActions.end(), Action), FActions.end());
}

// The free notification lets Notification clear FImages when the image list is destroyed; the old
// list's notification is dropped first so its end no longer reaches this list.
void TCustomActionList::SetImages(TCustomImageList* Value) {
  if (Value == FImages) return;
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (Value) Value->FreeNotification(this);
}

// A member action being removed leaves FActions here, so the list never keeps a pointer to it.
void TCustomActionList::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == FImages) FImages = nullptr;
  FActions.erase(std::remove_if(FActions.begin(), FActions.end(),
                                [AComponent](TCustomAction* a) { return static_cast<TComponent*>(a) == AComponent; }),
                 FActions.end());
}

TCustomAction::TCustomAction(TComponent* AOwner) : TBasicAction(AOwner) {}

// Leaving the list keeps it from holding a pointer to a freed action.
TCustomAction::~TCustomAction() {
  if (FActionList) FActionList->RemoveAction(this);
}

// Three handlers are tried in order: the list's OnExecute, then the application's, then the
// action's own; the first that handles it stops the rest. The result is false only when none
// handled it and OnExecute is empty.
bool TCustomAction::Execute() {
  if (FActionList && FActionList->ExecuteAction(this)) return true;
  if (Application->ExecuteAction(this)) return true;
  return TBasicAction::Execute();
}

// Each setter returns early on an equal value, so linked clients are told only of real changes.
void TCustomAction::SetCategory(const std::string& Value) {
  if (Value == FCategory) return;
  FCategory = Value;
  Change();
}

void TCustomAction::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Change();
}

void TCustomAction::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  Change();
}

void TCustomAction::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  Change();
}

void TCustomAction::SetHint(const std::string& Value) {
  if (Value == FHint) return;
  FHint = Value;
  Change();
}

void TCustomAction::SetShortCut(TShortCut Value) {
  if (Value == FShortCut) return;
  FShortCut = Value;
  Change();
}

void TCustomAction::SetImageIndex(int32_t Value) {
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  Change();
}

void TCustomAction::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  Change();
}

// The old list drops both the action and its free notification; the new one gets both, so
// Notification clears FActionList if that list is destroyed. Change runs even when Value is null.
void TCustomAction::SetActionList(TCustomActionList* Value) {
  if (Value == FActionList) return;
  if (FActionList) {
    FActionList->RemoveAction(this);
    FActionList->RemoveFreeNotification(this);
  }
  FActionList = Value;
  if (Value) {
    Value->FreeNotification(this);
    Value->AddAction(this);
  }
  Change();
}

void TCustomAction::Notification(TComponent* AComponent, TOperation Operation) {
  TBasicAction::Notification(AComponent, Operation);
  // Only the pointer is cleared; the list removes the action from its own FActions in its
  // Notification.
  if (Operation == opRemove && AComponent == FActionList) FActionList = nullptr;
}

// The table is built once, on the first call, on top of TComponent's; ShortCut has no entry in it.
const TPropertyTable& TCustomAction::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<TCustomAction>(TComponent::PropertyTable(), [](auto& p) {
    p.String("Caption", &TCustomAction::Caption, &TCustomAction::SetCaption);
    p.String("Category", &TCustomAction::Category, &TCustomAction::SetCategory);
    p.Bool("Checked", &TCustomAction::Checked, &TCustomAction::SetChecked);
    p.Bool("Enabled", &TCustomAction::Enabled, &TCustomAction::SetEnabled);
    p.String("Hint", &TCustomAction::Hint, &TCustomAction::SetHint);
    p.Integer("ImageIndex", &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex);
    p.Bool("Visible", &TCustomAction::Visible, &TCustomAction::SetVisible);
    p.Object("ActionList", &TCustomAction::ActionList, &TCustomAction::SetActionList);
    p.Method("OnExecute");
  });
  return table;
}

}  // namespace kv
