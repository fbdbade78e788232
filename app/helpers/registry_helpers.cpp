#include "app/helpers/registry_helpers.h"

#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace kv {

namespace {

// The values of a stored list: "Count" (an integer) and the items as strings named 0 to Count - 1.
std::vector<TRegValue> ListValues(const TStrings& List) {
  std::vector<TRegValue> values{{"Count", REG_DWORD, DwordToRegData(uint32_t(List.Count()))}};
  for (int32_t i = 0; i < List.Count(); ++i) values.push_back({IntToStr(i), REG_SZ, StringToRegData(List.Strings(i))});
  return values;
}

bool IsText(const TRegValue* V) { return V && (V->Type == REG_SZ || V->Type == REG_EXPAND_SZ); }

// Adds the items of a stored list, read as ReadRegistryList says.
void AddListItems(const TRegKeyNode& Key, TStrings& List) {
  int32_t count = 0;
  if (const TRegValue* c = Key.FindValue("Count"); c && c->Type == REG_DWORD && c->Data.size() == 4)
    count = int32_t(RegDataToDword(c->Data));
  else if (IsText(c))
    count = StrToIntDef(Trim(RegDataToString(c->Data)), 0);
  // A damaged count cannot make the loop outrun the values that are there.
  if (count > int32_t(Key.Values().size())) count = int32_t(Key.Values().size());
  for (int32_t i = 0; i < count; ++i) {
    const TRegValue* v = Key.FindValue(IntToStr(i));
    List.Add(IsText(v) ? RegDataToString(v->Data) : std::string());
  }
}

}  // namespace

void WriteRegistryList(const TStrings& List, const std::string& Key) {
  TRegistry r;
  if (!r.OpenKey(Key, true))
    throw ERegistryException("Der Registrierungsschlüssel " + Key + " kann nicht angelegt werden");
  r.WriteInteger("Count", List.Count());
  for (int32_t i = 0; i < List.Count(); ++i) r.WriteString(IntToStr(i), List.Strings(i));
  r.CloseKey();
}

void UpdateRegistryList(const std::string& Key, const std::function<void(TStrings& List)>& Change) {
  TRegistry r;
  if (!r.OpenKey(Key, true))
    throw ERegistryException("Der Registrierungsschlüssel " + Key + " kann nicht angelegt werden");
  r.UpdateValues([&](const TRegKeyNode* Stored) {
    TStringList list;
    if (Stored) AddListItems(*Stored, list);
    Change(list);
    return ListValues(list);
  });
  r.CloseKey();
}

void ReadRegistryList(TStrings& List, const std::string& Key) {
  try {
    RegHiveRead(HKEY_CURRENT_USER, [&](const TRegKeyNode& Tree) {
      if (const TRegKeyNode* k = FindRegKey(Tree, SplitRegPath(Key))) AddListItems(*k, List);
    });
  } catch (const EInOutError& e) {
    throw ERegistryException(e.Message());  // as TRegistry says it
  }
}

bool RegistryKeyExists(const std::string& Key) {
  TRegistry r(KEY_READ);
  return r.KeyExists(Key);
}

}  // namespace kv
