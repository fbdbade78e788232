// TPropsStorage: published properties as text, by kind.
#include "components/props_storage.h"

#include <map>

#include "platform/rtl/collection.h"
#include "platform/rtl/strings.h"
#include "platform/ui/forms.h"

namespace kv {

namespace {

// The set text for the members named in Text; words that name no member are skipped.
std::string SetTextFromWords(const std::string& Text, const std::vector<std::string>& Names) {
  // Each word that matches a name, compared without case, sets the bit of that name's index, and
  // only the first 32 names can match: "[fsBold, fsItalic]" with names fsBold, fsItalic,
  // fsUnderline gives mask 3, which SetToText turns back into text.
  uint64_t mask = 0;
  std::string word;
  // A run of separators leaves the word empty, so flush sets nothing; a repeated word sets the
  // same bit again.
  auto flush = [&] {
    for (size_t i = 0; i < Names.size() && i < 32; ++i)
      if (!word.empty() && SameText(word, Names[i])) mask |= uint64_t(1) << i;
    word.clear();
  };
  for (char c : Text) {
    if (c == ' ' || c == ',' || c == '[' || c == ']') flush();
    else word += c;
  }
  flush();
  return prop_detail::SetToText(mask, Names);
}

}  // namespace

// Keeps every property of the object except those of method kind, in GetPropList's order; a null
// object yields an empty list.
TPropInfoList::TPropInfoList(const TPersistent* Object) {
  if (!Object) return;
  for (const TPropInfo* p : GetPropList(Object))
    if (p->Kind != tkMethod) FList.push_back(p);
}

const TPropInfo* TPropInfoList::Find(std::string_view Name) const {
  for (const TPropInfo* p : FList)
    if (SameText(p->Name, Name)) return p;
  return nullptr;
}

std::string TPropsStorage::ReadString(const std::string& ASection, const std::string& Ident,
                                      const std::string& Default) {
  // With no OnReadString handler the result is an empty string, not Default.
  return OnReadString ? OnReadString(ASection, Ident, Default) : std::string();
}

void TPropsStorage::WriteString(const std::string& ASection, const std::string& Ident, const std::string& Value) {
  if (OnWriteString) OnWriteString(ASection, Ident, Value);
}

void TPropsStorage::ClearSection(const std::string& ASection) {
  if (OnEraseSection) OnEraseSection(ASection);
}

// The nested storage shares Owner, Section and all three handlers, so it works on the same store;
// Prefix is not copied, and each caller sets its own.
std::unique_ptr<TPropsStorage> TPropsStorage::NewNestedStorage(TPersistent* AObject) {
  auto s = std::make_unique<TPropsStorage>();
  s->Object = AObject;
  s->Owner = Owner;
  s->Section = Section;
  s->OnReadString = OnReadString;
  s->OnWriteString = OnWriteString;
  s->OnEraseSection = OnEraseSection;
  return s;
}

// ---- one property ----

std::string TPropsStorage::StoreText(const TPropInfo& Info) { return Trim(Info.GetText(*Object)); }

// A property without GetText is skipped. Text kinds are written even when empty, so an emptied
// string replaces its old value; the other scalar kinds are written only when their text is
// non-empty.
void TPropsStorage::StoreAnyProperty(const TPropInfo& Info) {
  if (!Object || !Info.GetText) return;
  switch (Info.Kind) {
    case tkString:
    case tkLString:
    case tkWChar:
      WriteString(Section, IdentFor(Info.Name), StoreText(Info));
      return;
    case tkInteger:
    case tkChar:
    case tkEnumeration:
    case tkFloat:
    case tkSet:
    case tkVariant:
    case tkInt64: {
      const std::string s = StoreText(Info);
      if (!s.empty()) WriteString(Section, IdentFor(Info.Name), s);
      return;
    }
    case tkClass:
      // A component reference is stored by name only; other objects go as a string list, a
      // collection or, failing both, through their own published properties.
      if (Info.IsComponentRef) StoreComponentProperty(Info);
      else if (dynamic_cast<TStrings*>(Info.GetObject(*Object))) StoreStringsProperty(Info);
      else if (dynamic_cast<TCollection*>(Info.GetObject(*Object))) StoreCollectionProperty(Info);
      else StoreLoadObjectProperty(Info, true);
      return;
    default:
      return;  // wide strings, arrays, records, interfaces and methods are not stored
  }
}

// Any Exception from a property is swallowed here, so one bad value does not stop LoadProperties
// or ForListed from loading the rest.
void TPropsStorage::LoadAnyProperty(const TPropInfo& Info) {
  if (!Object) return;
  try {
    if (Info.Kind == tkClass) {
      if (Info.IsComponentRef) LoadComponentProperty(Info);
      else if (dynamic_cast<TStrings*>(Info.GetObject(*Object))) LoadStringsProperty(Info);
      else if (dynamic_cast<TCollection*>(Info.GetObject(*Object))) LoadCollectionProperty(Info);
      else StoreLoadObjectProperty(Info, false);
      return;
    }
    if (!Info.SetText || !Info.GetText) return;
    switch (Info.Kind) {
      case tkInteger:
      case tkInt64:
      case tkChar:
      case tkWChar:
      case tkEnumeration:
      case tkFloat:
      case tkString:
      case tkLString:
      case tkSet:
      case tkVariant:
        break;
      default:
        return;
    }
    // The current text is the default, so a key missing from the store leaves the value as it is
    // when the handler returns the default it is given.
    const std::string s = Trim(ReadString(Section, IdentFor(Info.Name), Info.GetText(*Object)));
    switch (Info.Kind) {
      case tkInteger:
      case tkInt64: {
        int64_t v = 0;
        // Text that does not parse as a 64-bit integer loads as "0": a stored "12a" sets 0, not
        // 12.
        Info.SetText(*Object, TryStrToInt64(s, v) ? s : std::string("0"));
        break;
      }
      case tkSet:
        // Names that match no member of the set are dropped before SetText sees them.
        Info.SetText(*Object, SetTextFromWords(s, Info.EnumNames));
        break;
      default:
        // Enumerations match without case and floats take "." through the
        // table's own text functions; a text they refuse leaves the value.
        Info.SetText(*Object, s);
    }
  } catch (const Exception&) {
  }
}

void TPropsStorage::StoreStringsProperty(const TPropInfo& Info) {
  auto* list = dynamic_cast<TStrings*>(Info.GetObject(*Object));
  const std::string sect = Section + "." + IdentFor(Info.Name);
  // Clearing first means a list that shrank from five items to two leaves no stale Item2 to Item4
  // behind.
  ClearSection(sect);
  // An empty list writes no Count, which LoadStringsProperty reads as 0 and so leaves the loaded
  // list unchanged.
  if (!list || list->Count() == 0) return;
  WriteString(sect, "Count", IntToStr(list->Count()));
  for (int32_t i = 0; i < list->Count(); ++i) WriteString(sect, "Item" + IntToStr(i), list->Get(i));
}

void TPropsStorage::LoadStringsProperty(const TPropInfo& Info) {
  auto* list = dynamic_cast<TStrings*>(Info.GetObject(*Object));
  const std::string sect = Section + "." + IdentFor(Info.Name);
  const int32_t n = StrToIntDef(Trim(ReadString(sect, "Count", "0")), 0);
  if (n <= 0 || !list) return;  // an emptied list keeps what it had
  // Items are gathered apart and assigned in one step, so a load that stops early still replaces
  // the whole list.
  TStringList fresh;
  // A count past the items stored ends where they do, not billions of reads later.
  const std::string missing(1, '\x01');
  for (int32_t i = 0; i < n; ++i) {
    std::string item = ReadString(sect, "Item" + IntToStr(i), missing);
    if (item == missing) break;
    fresh.Add(std::move(item));
  }
  list->Assign(&fresh);
}

void TPropsStorage::StoreCollectionProperty(const TPropInfo& Info) {
  auto* coll = dynamic_cast<TCollection*>(Info.GetObject(*Object));
  const std::string ident = IdentFor(Info.Name);
  const std::string sect = Section + "." + ident;
  ClearSection(sect);
  // The count lives in the parent section under the identifier plus ".Count"; each item's
  // properties go into the subsection under the prefix "Item<i>_".
  WriteString(Section, ident + ".Count", IntToStr(coll->Count()));
  for (int32_t i = 0; i < coll->Count(); ++i) {
    auto nested = NewNestedStorage(coll->Items(i));
    nested->Section = sect;
    nested->Prefix = "Item" + IntToStr(i) + "_";
    nested->StoreProperties();
  }
}

void TPropsStorage::LoadCollectionProperty(const TPropInfo& Info) {
  auto* coll = dynamic_cast<TCollection*>(Info.GetObject(*Object));
  const std::string ident = IdentFor(Info.Name);
  const std::string sect = Section + "." + ident;
  // BeginUpdate is matched by one EndUpdate on both the normal and the throwing path, and the
  // exception is then rethrown.
  coll->BeginUpdate();
  try {
    // A missing or unreadable count defaults to the current one, keeping the items; a different
    // count that is not negative clears the collection and adds that many new items before each is
    // loaded.
    const int32_t n = StrToIntDef(Trim(ReadString(Section, ident + ".Count", IntToStr(coll->Count()))), coll->Count());
    if (n != coll->Count() && n >= 0) {
      coll->Clear();
      for (int32_t i = 0; i < n; ++i) coll->Add();
    }
    for (int32_t i = 0; i < coll->Count(); ++i) {
      auto nested = NewNestedStorage(coll->Items(i));
      nested->Section = sect;
      nested->Prefix = "Item" + IntToStr(i) + "_";
      nested->LoadProperties();
    }
  } catch (...) {
    coll->EndUpdate();
    throw;
  }
  coll->EndUpdate();
}

// Gives "(null)" for no reference, the bare name when the component has no owner or the storage's
// Owner owns it, and "Owner.Name" otherwise; an unnamed owner of class TMainForm gives
// "MainForm.Button1".
void TPropsStorage::StoreComponentProperty(const TPropInfo& Info) {
  auto* c = dynamic_cast<TComponent*>(Info.GetObject(*Object));
  std::string text = "(null)";
  if (c) {
    text = c->Name();
    if (c->Owner() && c->Owner() != Owner) {
      std::string owner = c->Owner()->Name();
      if (owner.empty()) {
        owner = c->Owner()->ClassName();
        if (!owner.empty() && (owner[0] == 'T' || owner[0] == 't')) owner.erase(0, 1);
      }
      text = owner + "." + text;
    }
  }
  WriteString(Section, IdentFor(Info.Name), text);
}

void TPropsStorage::LoadComponentProperty(const TPropInfo& Info) {
  if (!Info.SetObject) return;
  auto* cur = dynamic_cast<TComponent*>(Info.GetObject(*Object));
  const std::string s = Trim(ReadString(Section, IdentFor(Info.Name), cur ? cur->Name() : std::string("(null)")));
  if (s.empty()) return;
  if (SameText(s, "(null)")) {
    Info.SetObject(*Object, nullptr);
    return;
  }
  // Splits at the first dot into a form name, looked up by FindFormOrModule, and a component name;
  // without a dot Owner is searched, and an owner not found leaves the reference as it was.
  const size_t dot = s.find('.');
  TComponent* owner = Owner;
  std::string name = s;
  if (dot != std::string::npos) {
    owner = FindFormOrModule(s.substr(0, dot));
    name = s.substr(dot + 1);
  }
  if (owner) Info.SetObject(*Object, owner->FindComponent(name));
}

void TPropsStorage::StoreLoadObjectProperty(const TPropInfo& Info, bool Store) {
  TPersistent* obj = Info.GetObject(*Object);
  if (!obj) return;
  auto nested = NewNestedStorage(obj);
  // The object's properties share the parent's Section and are keyed under the property's
  // identifier as prefix.
  nested->Prefix = IdentFor(Info.Name);
  if (Store) nested->StoreProperties();
  else nested->LoadProperties();
}

// ---- whole objects and lists ----

void TPropsStorage::StoreProperties() {
  TPropInfoList list(Object);
  for (int32_t i = 0; i < list.Count(); ++i) StoreAnyProperty(*list.Items(i));
}

void TPropsStorage::LoadProperties() {
  TPropInfoList list(Object);
  for (int32_t i = 0; i < list.Count(); ++i) LoadAnyProperty(*list.Items(i));
}

namespace {

// Runs Each on the property named by each "Component.Prop" entry whose Objects slot holds a
// component, after SyncStoredList has rewritten the entries from their components' current names.
// Property lists are built once per upper-case component name, and Prefix becomes the component
// name plus "_". Owner is reset on both exit paths.
template <typename Fn>
void ForListed(TPropsStorage& S, TComponent* AOwner, TStrings& List, Fn&& Each) {
  SyncStoredList(AOwner, List, false);
  std::map<std::string, std::unique_ptr<TPropInfoList>> infos;  // per component name, sorted
  S.Owner = AOwner;
  try {
    for (int32_t i = 0; i < List.Count(); ++i) {
      std::string comp, prop;
      auto* obj = dynamic_cast<TComponent*>(List.Objects(i));
      if (!obj || !SplitStoredItem(List.Get(i), comp, prop)) continue;
      auto& info = infos[UpperCase(comp)];
      if (!info) info = std::make_unique<TPropInfoList>(obj);
      S.Object = obj;
      S.Prefix = obj->Name() + "_";
      if (const TPropInfo* p = info->Find(prop)) Each(*p);
    }
  } catch (...) {
    S.Owner = nullptr;
    throw;
  }
  S.Owner = nullptr;
}

}  // namespace

void TPropsStorage::StoreObjectsProps(TComponent* AOwner, TStrings& List) {
  ForListed(*this, AOwner, List, [this](const TPropInfo& P) { StoreAnyProperty(P); });
}

void TPropsStorage::LoadObjectsProps(TComponent* AOwner, TStrings& List) {
  ForListed(*this, AOwner, List, [this](const TPropInfo& P) { LoadAnyProperty(P); });
}

// ---- the stored-property list ----

bool SplitStoredItem(const std::string& Item, std::string& Component, std::string& Prop) {
  // Splits at the first dot, so "Form1.Font.Size" gives "Form1" and "Font.Size"; both parts are
  // trimmed and neither may be empty.
  const size_t dot = Item.find('.');
  if (dot == std::string::npos) return false;
  Component = Trim(Item.substr(0, dot));
  Prop = Trim(Item.substr(dot + 1));
  return !Component.empty() && !Prop.empty();
}

std::string JoinStoredItem(const std::string& Component, const std::string& Prop) {
  if (Component.empty() || Prop.empty()) return {};
  return Component + "." + Prop;
}

void SyncStoredList(TComponent* Owner, TStrings& List, bool FromForm) {
  // Walks backwards so that Delete never shifts an entry still to be visited.
  for (int32_t i = List.Count() - 1; i >= 0; --i) {
    std::string comp, prop;
    const bool split = SplitStoredItem(List.Get(i), comp, prop);
    // From the form, each entry gets the component its text names in Owner or is deleted;
    // otherwise its text is rebuilt from the attached component's current name, so a renamed
    // component keeps its entries.
    if (FromForm) {
      TComponent* c = split && Owner ? Owner->FindComponent(comp) : nullptr;
      if (c) List.PutObject(i, c);
      else List.Delete(i);
    } else {
      auto* c = dynamic_cast<TComponent*>(List.Objects(i));
      if (c && split) List.Put(i, JoinStoredItem(c->Name(), prop));
      else List.Delete(i);
    }
  }
}

TComponent* FindFormOrModule(const std::string& Name) {
  if (!Screen) return nullptr;
  for (int32_t i = 0; i < Screen->FormCount(); ++i)
    if (SameText(Screen->Forms(i)->Name(), Name)) return Screen->Forms(i);
  return nullptr;
}

}  // namespace kv
