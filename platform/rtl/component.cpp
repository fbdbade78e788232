/*
 * Implements the published-property tables and their text forms, access to properties by dotted
 * path, TPersistent's assignment protocol, and TComponent's ownership and free notification. Each
 * class's table chains to its base through FBase: Find reads it derived-first, All base-first.
 * Every by-name function goes through Resolve, which follows object properties and yields both the
 * TPropInfo and the object that holds it. A component keeps a list of owned components and a
 * symmetric list of free-notification partners. Its destructor marks the whole owned subtree as
 * destroying before it notifies anyone, then frees its children and leaves its owner.
 */
#include "platform/rtl/component.h"

#include <algorithm>

#include "platform/rtl/stored_number.h"
#include "platform/rtl/strings.h"

namespace kv {

// ---- property tables ----

const TPropertyTable& TPropertyTable::Root() {
  // Each call allocates a table with no base and no properties. The function-local static in
  // TPersistent::PropertyTable makes that a single call, and the table is never deleted.
  auto* t = new TPropertyTable;
  t->FClassName = "TPersistent";
  return *t;
}

const TPropInfo* TPropertyTable::Find(std::string_view Name) const {
  // The most derived table is searched first, so a property redeclared in a derived class hides
  // its base's entry. Names are compared without case.
  for (const TPropertyTable* t = this; t; t = t->FBase)
    for (const TPropInfo& p : t->FProps)
      if (SameText(p.Name, Name)) return &p;
  return nullptr;
}

std::vector<const TPropInfo*> TPropertyTable::All() const {
  std::vector<const TPropertyTable*> chain;
  // The chain is gathered derived-first and then walked in reverse, so base properties come first.
  for (const TPropertyTable* t = this; t; t = t->FBase) chain.push_back(t);
  std::vector<const TPropInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const TPropInfo& p : (*it)->FProps) {
      // A redeclared name replaces the earlier pointer in its old slot. For example, base [Name,
      // Tag] and derived [Tag, Caption] give [Name, derived Tag, Caption].
      auto same = std::find_if(out.begin(), out.end(), [&](const TPropInfo* q) { return SameText(q->Name, p.Name); });
      if (same != out.end()) *same = &p;
      else out.push_back(&p);
    }
  return out;
}

namespace prop_detail {

std::string FloatToText(double Value, TFloatType Type) {
  // Stored text always uses '.', whatever the decimal separator of the moment.
  std::string s = FloatToStrF(Value, ffGeneral, Type == ftSingle ? 7 : 15, 0);
  // If the separator of the moment is ',', the text "1,5" becomes "1.5". When it already is '.',
  // this changes nothing.
  std::replace(s.begin(), s.end(), DecimalSeparator, '.');
  return s;
}

double TextToFloat(const std::string& Text) {
  double v = 0;
  // Any text the stored-number parser rejects raises EConvertError, quoting the trimmed text.
  if (!TryStoredTextToFloat(Text, v)) throw EConvertError("'" + Trim(Text) + "' is not a valid floating point value");
  return v;
}

std::string IntegerToText(int64_t Value) { return IntToStr(Value); }

int64_t TextToInteger(const std::string& Text, bool Is64) {
  // Surrounding blanks are dropped, so " 12 " gives 12. Is64 picks StrToInt64 over StrToInt.
  const std::string s = Trim(Text);
  return Is64 ? StrToInt64(s) : StrToInt(s);
}

std::string EnumToText(int64_t Ordinal, const std::vector<std::string>& Names) {
  // With three names, ordinal 1 gives the second name and ordinal 5 gives "5".
  if (Ordinal >= 0 && Ordinal < static_cast<int64_t>(Names.size())) return Names[static_cast<size_t>(Ordinal)];
  return IntToStr(Ordinal);  // a value outside the names still has a faithful text
}

int TextToEnum(const std::string& Text, const std::vector<std::string>& Names) {
  const std::string s = Trim(Text);
  // The comparison ignores case and the first match wins. The index returned is the ordinal.
  for (size_t i = 0; i < Names.size(); ++i)
    if (SameText(Names[i], s)) return static_cast<int>(i);
  throw EPropertyError("Invalid property element: " + s);
}

std::string SetToText(uint64_t Mask, const std::vector<std::string>& Names) {
  std::string r = "[";
  bool first = true;
  // Bit i stands for Names[i], and only the first 32 are looked at. With names {a,b,c}, mask 5
  // gives "[a,c]" and mask 0 gives "[]".
  for (size_t i = 0; i < Names.size() && i < 32; ++i)
    if (Mask & (uint64_t(1) << i)) {
      if (!first) r += ',';
      r += Names[i];
      first = false;
    }
  return r + "]";
}

// Words are separated by blanks, commas and brackets; words that name no member are
// skipped, so a stored set survives a member that was renamed or removed.
uint64_t TextToSet(const std::string& Text, const std::vector<std::string>& Names) {
  uint64_t mask = 0;
  size_t i = 0;
  while (i < Text.size()) {
    // Control characters below a blank (tab, newline) also count as separators.
    auto sep = [](char c) { return c == ' ' || c == ',' || c == '[' || c == ']' || static_cast<unsigned char>(c) < ' '; };
    while (i < Text.size() && sep(Text[i])) ++i;
    const size_t start = i;
    while (i < Text.size() && !sep(Text[i])) ++i;
    // This only happens once trailing separators reach the end of the text, so the loop then ends.
    if (i == start) continue;
    const std::string_view word(Text.data() + start, i - start);
    for (size_t k = 0; k < Names.size() && k < 32; ++k)
      if (SameText(Names[k], word)) mask |= uint64_t(1) << k;
  }
  return mask;
}

void WrongClass(const std::string& Prop) {
  throw EPropertyError("Property " + Prop + " does not belong to this object");
}

}  // namespace prop_detail

// ---- TPersistent ----

void TPersistent::Assign(const TPersistent* Source) {
  // A null Source raises "Cannot assign a nil to a ...". Otherwise Source's AssignTo decides, and
  // in the base classes that also raises.
  if (Source) Source->AssignTo(this);
  else AssignError(nullptr);
}

// The error is reported from Dest's side, naming this object's class as the source.
void TPersistent::AssignTo(TPersistent* Dest) const { Dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* Source) const {
  const std::string from = Source ? Source->ClassName() : "nil";
  throw EConvertError("Cannot assign a " + from + " to a " + ClassName());
}

std::string TPersistent::GetNamePath() const {
  // The owner's path, when not empty, is prefixed with a dot. For example, a part of class TX
  // owned by a component named Form1 gives "Form1.TX", since TComponent's path is just its Name.
  std::string r = ClassName();
  if (const TPersistent* o = GetOwner()) {
    const std::string s = o->GetNamePath();
    if (!s.empty()) r = s + "." + r;
  }
  return r;
}

const TPropertyTable& TPersistent::PropertyTable() const {
  // A function-local static, so Root runs once, on first use.
  static const TPropertyTable& table = TPropertyTable::Root();
  return table;
}

// ---- access by name ----

namespace {
// Walks "A.B.C" to the object that holds C and C's description.
const TPropInfo* Resolve(const TPersistent* Obj, std::string_view Path, const TPersistent*& Holder, bool Raise) {
  // Holder is set before any return, so it names the object searched even when the path fails.
  Holder = Obj;
  if (!Obj) {
    if (Raise) throw EPropertyError("Property " + std::string(Path) + " does not exist");
    return nullptr;
  }
  const size_t dot = Path.find('.');
  const std::string_view head = Path.substr(0, dot);
  // Only the part before the first dot is looked up here.
  const TPropInfo* p = Obj->PropertyTable().Find(head);
  // A dotted path continues only through a tkClass property. The rest of the path is resolved on
  // the object its getter returns, which becomes Holder. For example, "Font.Size" resolves "Size"
  // on the font object.
  if (p && dot != std::string_view::npos) {
    if (p->Kind != tkClass) p = nullptr;
    else return Resolve(p->GetObject(*Obj), Path.substr(dot + 1), Holder, Raise);
  }
  // A null object met inside the path reports only the remaining part of the path, for example
  // "Property Size does not exist".
  if (!p && Raise) throw EPropertyError("Property " + std::string(Path) + " does not exist");
  return p;
}
}  // namespace

std::vector<const TPropInfo*> GetPropList(const TPersistent* Obj) {
  // A null object has no properties.
  return Obj ? Obj->PropertyTable().All() : std::vector<const TPropInfo*>();
}

std::vector<const TPropInfo*> GetPropList(const TPersistent* Obj, TTypeKinds Kinds) {
  std::vector<const TPropInfo*> all = GetPropList(Obj);
  // Keeps only the properties whose kind is in Kinds.
  std::erase_if(all, [&](const TPropInfo* p) { return !Kinds.Contains(p->Kind); });
  return all;
}

const TPropInfo* GetPropInfo(const TPersistent* Obj, std::string_view Path) {
  const TPersistent* holder;
  return Resolve(Obj, Path, holder, false);
}

const TPropInfo* FindPropInfo(const TPersistent* Obj, std::string_view Path) {
  const TPersistent* holder;
  return Resolve(Obj, Path, holder, true);
}

bool IsPublishedProp(const TPersistent* Obj, std::string_view Path) { return GetPropInfo(Obj, Path) != nullptr; }

bool IsStoredProp(const TPersistent* Obj, std::string_view Path) {
  const TPersistent* holder;
  const TPropInfo* p = Resolve(Obj, Path, holder, true);
  // The storing rule is asked of the holder, the object the last path part belongs to, not of Obj.
  return p->IsStored(*holder);
}

std::string GetPropValue(const TPersistent* Obj, std::string_view Path) {
  const TPersistent* holder;
  const TPropInfo* p = Resolve(Obj, Path, holder, true);
  // A property without a text getter, such as an event, reads as an empty string.
  return p->GetText ? p->GetText(*holder) : std::string();
}

void SetPropValue(TPersistent* Obj, std::string_view Path, const std::string& Value) {
  const TPersistent* holder;
  const TPropInfo* p = Resolve(Obj, Path, holder, true);
  // Holder is reached from the non-const Obj through the property getters.
  TPersistent& target = const_cast<TPersistent&>(*holder);
  // Events have neither SetText nor SetObject, so they count as read-only here.
  if (p->ReadOnly()) throw EPropertyError("Property " + p->Name + " is read-only");
  if (p->Kind == tkClass) {
    // Only component references have a text form: the name of a component of the same owner.
    if (!p->IsComponentRef) throw EPropertyError("Property " + p->Name + " has no text form");
    // An empty or blank value clears the reference: found stays null.
    const std::string name = Trim(Value);
    TComponent* found = nullptr;
    if (!name.empty()) {
      const TComponent* self = dynamic_cast<const TComponent*>(&target);
      // Names are looked up among the components of the holder's owner, or among the holder's own
      // components when it has no owner. A holder that is not a component has no scope, so any
      // name raises.
      const TComponent* scope = self ? (self->Owner() ? self->Owner() : self) : nullptr;
      found = scope ? scope->FindComponent(name) : nullptr;
      if (!found) throw EPropertyError("Invalid property value: " + name);
    }
    p->SetObject(target, found);
    return;
  }
  // Conversion errors come from the lambdas made by TPropertyBuilder, for example EConvertError
  // for "abc" in an integer property.
  p->SetText(target, Value);
}

TPersistent* GetObjectProp(const TPersistent* Obj, std::string_view Path) {
  const TPersistent* holder;
  const TPropInfo* p = Resolve(Obj, Path, holder, true);
  if (p->Kind != tkClass) throw EPropertyError("Property " + p->Name + " is not an object");
  return p->GetObject(*holder);
}

void SetObjectProp(TPersistent* Obj, std::string_view Path, TPersistent* Value) {
  const TPersistent* holder;
  const TPropInfo* p = Resolve(Obj, Path, holder, true);
  if (p->Kind != tkClass) throw EPropertyError("Property " + p->Name + " is not an object");
  // The builder leaves SetObject empty when no setter was given.
  if (!p->SetObject) throw EPropertyError("Property " + p->Name + " is read-only");
  p->SetObject(const_cast<TPersistent&>(*holder), Value);
}

// ---- TComponent ----

TComponent::TComponent(TComponent* AOwner) {
  // A new component has an empty name, so no name clash can stop this insertion.
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // The whole owned subtree is marked csDestroying first, so every opRemove sent below lets
  // receivers see an end rather than a move (see Notification).
  Destroying();
  // Take each partner off both lists before telling it, so that a Notification that
  // does not call its base still leaves no pointer to this component behind.
  while (!FFreeNotifies.empty()) {
    TComponent* c = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    c->RemoveNotification(this);
    c->Notification(this, opRemove);
  }
  // Children are freed while this component still has its owner, and only then does it leave the
  // owner's list.
  DestroyComponents();
  // Leaving the owner announces opRemove to the owner and to all of its components.
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SetName(const std::string& NewName) {
  // The comparison is case-sensitive, so a change of case alone still goes through validation.
  if (NewName == FName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError("'" + NewName + "' is not a valid component name");
  // Without an owner, the base validation is called with a null component and accepts any name.
  if (FOwner) FOwner->ValidateRename(this, FName, NewName);
  else ValidateRename(nullptr, FName, NewName);
  FName = NewName;
}

void TComponent::ValidateRename(TComponent* AComponent, const std::string& CurName, const std::string& NewName) {
  // Only a real change of name counts, ignoring case, for a non-empty name within this owner.
  // "btn" to "Btn" passes, because FindComponent would only find the same component.
  if (AComponent && !SameText(CurName, NewName) && AComponent->FOwner == this && !NewName.empty() &&
      FindComponent(NewName))
    throw EComponentError("A component named " + NewName + " already exists");
}

TComponent* TComponent::Components(int32_t Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FComponents[static_cast<size_t>(Index)];
}

int32_t TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  const auto& v = FOwner->FComponents;
  const auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int32_t>(it - v.begin());
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
  // Unnamed components are never found by name.
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameText(c->FName, AName)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // Null, self and components already owned here are ignored.
  if (!AComponent || AComponent->FOwner == this || AComponent == this) return;
  if (!AComponent->FName.empty() && FindComponent(AComponent->FName))
    throw EComponentError("A component named " + AComponent->FName + " already exists");
  // The component's owner is not this one yet, so the base check passes here and only overrides
  // act on it.
  ValidateRename(AComponent, std::string(), AComponent->FName);
  // One owner at a time: two owners would free it twice.
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  if (FComponentState.Contains(csDesigning)) AComponent->SetDesigning(true);
  // The broadcast also reaches the newly inserted component itself.
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  // The notice goes out while the component is still listed, so it receives the opRemove about
  // itself too.
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::Insert(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::Remove(TComponent* AComponent) {
  // No notification is sent. The component simply loses its owner.
  std::erase(FComponents, AComponent);
  AComponent->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  // Children are freed last to first.
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    // Siblings that hold a reference to it learn of its end through the owner.
    if (c->FComponentState.Contains(csFreeNotification)) RemoveComponent(c);
    else Remove(c);
    // The child's owner is already null, so its destructor does not try to leave this list again.
    delete c;
  }
}

void TComponent::Destroying() {
  // Marking stops at a component already marked, so a repeated call does no work.
  if (FComponentState.Contains(csDestroying)) return;
  FComponentState.Include(csDestroying);
  for (TComponent* c : FComponents) c->Destroying();
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  // Recorded even between components of one owner: either may move to another
  // owner later, and the owner's broadcast would no longer reach it.
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(AComponent);
    AComponent->FreeNotification(this);
  }
  // Both partners end up with csFreeNotification set. Removing the link does not clear it.
  FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* AComponent) { std::erase(FFreeNotifies, AComponent); }

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // Only an end breaks the link: a component merely moving to another owner
  // (which its old owner announces as opRemove) keeps telling of its end.
  if (Operation == opRemove && AComponent && AComponent->ComponentState().Contains(csDestroying))
    RemoveFreeNotification(AComponent);
  // Backwards and re-checked, because a handler may free components of this owner.
  size_t i = FComponents.size();
  while (i > 0) {
    --i;
    FComponents[i]->Notification(AComponent, Operation);
    // If a handler shrank the list, i is clamped to the new size so no freed slot is read.
    if (i > FComponents.size()) i = FComponents.size();
  }
}

void TComponent::BeginLoading() { FComponentState.Include(csLoading); }

void TComponent::Loaded() { FComponentState.Exclude(csLoading); }

void TComponent::SetDesigning(bool Value) {
  // The flag is passed down to every owned component, recursively.
  if (Value) FComponentState.Include(csDesigning);
  else FComponentState.Exclude(csDesigning);
  for (TComponent* c : FComponents) c->SetDesigning(Value);
}

std::string TComponent::GetNamePath() const { return FName; }

const TPropertyTable& TComponent::PropertyTable() const {
  // The table chains to TPersistent's table. Name is written through SetName, so text set by name
  // is validated like any rename.
  static const auto& table = TPropertyTable::Make<TComponent>(TPersistent::PropertyTable(), [](auto& p) {
    p.String("Name", &TComponent::Name, &TComponent::SetName);
    p.Int64("Tag", &TComponent::Tag, &TComponent::SetTag);
  });
  return table;
}

}  // namespace kv
