// TFormStorage with its stored properties and stored values.
#include "components/form_storage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "components/props_storage.h"
#include "platform/rtl/stored_number.h"
#include "platform/rtl/strings.h"

namespace kv {

// ---- TStoredValue ----

TStoredValue::TStoredValue(TCollection* Collection) : TCollectionItem(Collection) {}

// The name shown for the item is the collection item's default display name until a name has been
// set.
std::string TStoredValue::DisplayName() const { return FName.empty() ? TCollectionItem::DisplayName() : FName; }

// The duplicate check runs only for a non-empty name that differs, ignoring case, from the current
// one. Clearing the name or changing only its case never throws, and an item outside a
// TStoredValues collection is not checked.
void TStoredValue::SetName(const std::string& Value) {
  if (!Value.empty() && !SameText(Value, FName)) {
    if (auto* values = dynamic_cast<TStoredValues*>(Collection()); values && values->IndexOfName(Value) >= 0)
      throw EStringListError("In der Stringliste sind Duplikate nicht erlaubt");
  }
  // The name is assigned only after the check has passed, so a rejected duplicate leaves the old
  // name in place.
  FName = Value;
  Changed(false);
}

// Copies value, range flag, decimal flag and both limits from another stored value. The name comes
// last and goes through SetName, so the duplicate-name check applies to it as well.
void TStoredValue::Assign(const TPersistent* Source) {
  auto* s = dynamic_cast<const TStoredValue*>(Source);
  if (!s) {
    TCollectionItem::Assign(Source);
    return;
  }
  // An empty source value clears this one instead of being copied.
  if (s->FValue.IsEmpty()) FValue.Clear();
  else FValue = s->FValue;
  FHasRange = s->FHasRange;
  FDecimals = s->FDecimals;
  FMin = s->FMin;
  FMax = s->FMax;
  SetName(s->FName);
}

// Reached through the owning TStoredValues. Null when the item lies in some other collection or in
// none, and then both StoreValue and LoadValue do nothing.
TFormStorage* TStoredValue::Storage() const {
  auto* values = dynamic_cast<TStoredValues*>(Collection());
  return values ? values->Storage() : nullptr;
}

void TStoredValue::StoreValue() {
  TFormStorage* s = Storage();
  if (!s) return;
  // OnSave edits only a copy, so the value written may differ from FValue while FValue itself
  // stays unchanged.
  TVariant copy = FValue;
  if (OnSave) OnSave(this, copy);
  s->WriteString(FName, FDecimals ? StoredDecimalText(copy.AsString()) : copy.AsString());
}

// The limits may come in either order. SetRange(10, -5, false) gives FMin -5 and FMax 10.
// SetRange(0, 1e12, false) cuts FMax to INT32_MAX so that a whole number still fits the int32 it
// becomes.
void TStoredValue::SetRange(double Min, double Max, bool Decimals) {
  FHasRange = true;
  FDecimals = Decimals;
  // A whole number must fit the integer it is read back as.
  const double lo = Decimals ? -std::numeric_limits<double>::max() : double(INT32_MIN);
  const double hi = Decimals ? std::numeric_limits<double>::max() : double(INT32_MAX);
  FMin = std::clamp(std::min(Min, Max), lo, hi);
  FMax = std::clamp(std::max(Min, Max), lo, hi);
}

namespace {
// Surrounding spaces are trimmed. A 64-bit integer is tried first so whole numbers are read
// exactly, then the stored-text form, then TryStrToFloat. A NaN result counts as unreadable.
bool ReadNumber(const std::string& Text, double& Out) {
  const std::string t = Trim(Text);
  int64_t i = 0;
  if (TryStrToInt64(t, i)) {
    Out = double(i);
    return true;
  }
  // Digits past the 64-bit range still say "more than the most".
  return (TryStoredTextToFloat(t, Out) || TryStrToFloat(t, Out)) && !std::isnan(Out);
}
}  // namespace

// Text that is not a number comes back unchanged, and a whole number comes back only trimmed. For
// example " 42 " becomes "42" and "abc" stays "abc". Any other number is rewritten from its parsed
// double through TVariant.
std::string TStoredValue::StoredDecimalText(const std::string& Text) {
  double d = 0;
  if (!ReadNumber(Text, d)) return Text;
  // The whole number as given stays as it is; a fraction gets '.'.
  int64_t whole = 0;
  if (TryStrToInt64(Trim(Text), whole)) return Trim(Text);
  return TVariant(d).AsString();
}

// Unreadable text yields Fallback, and the result is then clamped into the range with the bounds
// taken in either order. The fallback is clamped too: "500" with range 0..100 gives 100, and "x"
// with Fallback 150 also gives 100.
double HeldStoredNumber(const std::string& Text, double Fallback, double Min, double Max) {
  double d = Fallback;
  // A failed read may already have written to d, for example a NaN from the float parser, so the
  // fallback is set again.
  if (!ReadNumber(Text, d)) d = Fallback;
  return std::clamp(d, std::min(Min, Max), std::max(Min, Max));
}

int32_t HeldStoredInt(const std::string& Text, int32_t Fallback, int32_t Min, int32_t Max) {
  // The clamp runs before the truncation, which rounds toward zero: "7.9" gives 7 and "-7.9" gives
  // -7. The int32 bounds keep the result in range for the cast.
  return int32_t(std::trunc(HeldStoredNumber(Text, Fallback, Min, Max)));
}

// Rescales a stored size from the font scale it was saved at to the current scale. The saved scale
// comes from kFontScaleIdent, defaults to the current one and is held to 50..400. For example, 200
// saved at 100 and read at 150 gives lround(200*150/100) = 300.
TVariant TStoredValue::AtFormScaleNow(TFormStorage& Storage, const TVariant& Stored) {
  const int32_t now = FontScalePercent(Storage.HostForm());
  // Without a scale beside it the size is from a version that stored none:
  // taken as pixels of this start, as that version applied it.
  const int32_t made = HeldStoredInt(Storage.ReadString(kFontScaleIdent, IntToStr(now)), now, 50, 400);
  double d = 0;
  // The value is returned untouched when the scales are equal or the text is not a number.
  if (made == now || !ReadNumber(Stored.AsString(), d)) return Stored;
  // A rescaled size is always an int32, even when the stored text had a fraction.
  return TVariant(int32_t(std::lround(std::clamp(d * now / made, double(INT32_MIN), double(INT32_MAX)))));
}

TVariant TStoredValue::HeldToRange(const std::string& Text) const {
  double before = FMin;
  // The fallback for unreadable text is the value currently held, or FMin when that value is not
  // numeric either. With FMin 0, FMax 10 and FValue "4", reading "abc" keeps 4.
  if (!ReadNumber(FValue.AsString(), before)) before = FMin;
  const double d = HeldStoredNumber(Text, before, FMin, FMax);
  if (FDecimals) return TVariant(d);
  return TVariant(int32_t(std::trunc(d)));
}

void TStoredValue::LoadValue() {
  TFormStorage* s = Storage();
  if (!s) return;
  // A size nothing was stored for stays as the form was made at its scale:
  // the value given beforehand is in designed pixels, not in those of now.
  if (FScreenSize && Trim(s->ReadString(FName, "")).empty()) return;
  // The current value is the default, so a missing entry re-reads what the item already holds.
  TVariant v = s->ReadString(FName, FValue.AsString());
  // Held here, where the file is read, so no reader of the value meets a number out of range.
  if (FScreenSize) v = AtFormScaleNow(*s, v);
  if (FHasRange) v = HeldToRange(v.AsString());
  else if (FDecimals) v = TVariant(StoredDecimalText(v.AsString()));
  // OnRestore receives the value after scaling and holding, and whatever it leaves is stored as it
  // is.
  if (OnRestore) OnRestore(this, v);
  FValue = v;
}

// The table is built once, as a function static, on top of the collection item's table. Value
// travels as text, so a value set through the table becomes a string variant.
const TPropertyTable& TStoredValue::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<TStoredValue>(TCollectionItem::PropertyTable(), [](auto& p) {
    p.String("Name", &TStoredValue::Name, &TStoredValue::SetName);
    p.String(
        "Value", [](const TStoredValue& o) { return o.Value().AsString(); },
        [](TStoredValue& o, const std::string& v) { o.SetValue(TVariant(v)); });
    p.Method("OnSave").Method("OnRestore");
  });
  return table;
}

// ---- TStoredValues ----

TStoredValues::TStoredValues(TFormStorage* Storage)
    : TOwnedCollection(Storage, "TStoredValue", [](TCollection* C) { return new TStoredValue(C); }),
      FStorage(Storage) {}

// A linear search ignoring case that returns the first match, or -1 when there is none.
int32_t TStoredValues::IndexOfName(const std::string& Name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(Items(i)->Name(), Name)) return i;
  return -1;
}

TStoredValue* TStoredValues::FindValue(const std::string& Name) const {
  const int32_t i = IndexOfName(Name);
  return i < 0 ? nullptr : Items(i);
}

// Each item writes its own entry in collection order. The scale is written only if at least one
// item is marked ScreenSize.
void TStoredValues::StoreAll() {
  bool sizes = false;
  for (int32_t i = 0; i < Count(); ++i) {
    Items(i)->StoreValue();
    sizes = sizes || Items(i)->ScreenSize();
  }
  // The scale the stored sizes were made at, as a form's placement keeps it.
  if (sizes && FStorage) FStorage->WriteInteger(kFontScaleIdent, FontScalePercent(FStorage->HostForm()));
}

void TStoredValues::LoadAll() {
  // Items load in collection order, and each one reads the saved scale for itself.
  for (int32_t i = 0; i < Count(); ++i) Items(i)->LoadValue();
}

// ---- TFormStorage ----

TFormStorage::TFormStorage(TComponent* AOwner) : TFormPlacement(AOwner) {}

TFormStorage::~TFormStorage() {
  // Notification does no list work while csDestroying is in the component state, so removals
  // during teardown do not touch FStoredProps.
  Destroying();
  FStoredValues.Clear();
}

void TFormStorage::SetStoredProps(const TStrings& Value) {
  FStoredProps.Assign(&Value);
  // Each component kept as an item's object is asked for a free notification, which Notification
  // uses to drop its entries.
  for (int32_t i = 0; i < FStoredProps.Count(); ++i)
    if (auto* c = dynamic_cast<TComponent*>(FStoredProps.Objects(i))) c->FreeNotification(this);
}

void TFormStorage::Loaded() {
  TFormPlacement::Loaded();
  // At design time the list is neither synced nor registered for notifications.
  if (ComponentState().Contains(csDesigning)) return;
  // The sync is called with true here and with false in WriteState.
  SyncStoredList(Owner(), FStoredProps, true);
  for (int32_t i = 0; i < FStoredProps.Count(); ++i)
    if (auto* c = dynamic_cast<TComponent*>(FStoredProps.Objects(i))) c->FreeNotification(this);
}

void TFormStorage::WriteState() { SyncStoredList(Owner(), FStoredProps, false); }

void TFormStorage::Notification(TComponent* AComponent, TOperation Operation) {
  TFormPlacement::Notification(AComponent, Operation);
  if (Operation != opRemove || !AComponent || ComponentState().Contains(csDestroying)) return;
  // The walk runs backwards so that deleting an entry does not shift the indexes still to be
  // visited. Every entry naming the component is removed.
  for (int32_t i = FStoredProps.Count() - 1; i >= 0; --i)
    if (FStoredProps.Objects(i) == AComponent) FStoredProps.Delete(i);
}

// A TPropsStorage has its reads, writes and section erasing routed to this placement's section
// functions under IniSection, then the owner's listed properties are written.
void TFormStorage::SaveStoredProps() {
  TPropsStorage s;
  s.Section = IniSection();
  s.OnReadString = [this](const std::string& Sec, const std::string& I, const std::string& D) {
    return ReadSectionString(Sec, I, D);
  };
  s.OnWriteString = [this](const std::string& Sec, const std::string& I, const std::string& V) {
    WriteSectionString(Sec, I, V);
  };
  s.OnEraseSection = [this](const std::string& Sec) { EraseSection(Sec); };
  s.StoreObjectsProps(Owner(), FStoredProps);
}

void TFormStorage::RestoreStoredProps() {
  TPropsStorage s;
  s.Section = IniSection();
  s.OnReadString = [this](const std::string& Sec, const std::string& I, const std::string& D) {
    return ReadSectionString(Sec, I, D);
  };
  // Only Exception-derived errors are swallowed here; anything else propagates to the caller.
  try {
    s.LoadObjectsProps(Owner(), FStoredProps);
  } catch (const Exception&) {
    // A property that cannot be restored keeps its value; the form still opens.
  }
}

void TFormStorage::StorePlacement() {
  // Order: the base placement first, then the listed properties, then the stored values, which
  // also write the scale.
  TFormPlacement::StorePlacement();
  SaveStoredProps();
  FStoredValues.StoreAll();
}

void TFormStorage::LoadPlacement() {
  TFormPlacement::LoadPlacement();
  // FRestored is set before the properties and values are read, whether or not reading them
  // succeeds.
  FRestored = true;
  RestoreStoredProps();
  FStoredValues.LoadAll();
}

const TPropertyTable& TFormStorage::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<TFormStorage>(TFormPlacement::PropertyTable(), [](auto& p) {
    // A null list passed to the setter is ignored.
    p.Object(
        "StoredProps", [](const TFormStorage& o) { return &const_cast<TFormStorage&>(o).StoredProps(); },
        [](TFormStorage& o, TStrings* v) {
          if (v) o.SetStoredProps(*v);
        });
    // Only a getter is given, so the collection is filled in place and never replaced.
    p.Object("StoredValues", [](const TFormStorage& o) { return &const_cast<TFormStorage&>(o).StoredValues(); });
  });
  return table;
}

}  // namespace kv
