/*
 * Gives a key-by-key registry view over in-memory hives, plus INI-style wrappers, .reg import and
 * .reg export. TRegistry resolves text paths against its open key, reads through RegHiveRead
 * callbacks and turns every write into a list of TRegOp records applied by RegHiveChange. In
 * lazy-write mode it records each touched root in FDirtyRoots and flushes those roots in CloseKey,
 * which also runs whenever another key is opened. TRegIniFile treats subkeys of its open key as
 * sections and values as idents by making a section the open key for one call, and
 * TRegistryIniFile forwards to one TRegIniFile. Hive errors arrive as EInOutError and leave as
 * ERegistryException or as a false result.
 */
#include "platform/system/registry.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/types.h"
#include "platform/rtl/utf8.h"
#include "platform/system/file_lock.h"
#include "platform/system/regedit_format.h"

namespace kv {

namespace {

// 64 << 20 is 67,108,864 bytes (64 MiB), the size limit passed to ReadFileToString for an import.
constexpr int64_t MaxImportBytes = 64 << 20;

// Handles are counted from 1 and shared by every TRegistry. Being atomic, concurrent ChangeKey
// calls get distinct values, and each open takes a fresh one.
std::atomic<HKEY> GNextHandle{1};

// Each message names the value or key. Being noreturn, callers need no return statement after
// them.
[[noreturn]] void RaiseGetData(const std::string& Name) {
  throw ERegistryException("Failed to get data for '" + Name + "'");
}
[[noreturn]] void RaiseType(const std::string& Name) {
  throw ERegistryException("Invalid data type for '" + Name + "'");
}
[[noreturn]] void RaiseSetData(const std::string& Name) {
  throw ERegistryException("Failed to set data for '" + Name + "'");
}

// Only these four numbers have their own data type. REG_NONE, REG_MULTI_SZ, REG_QWORD and any
// other number give rdUnknown, which ReadBinaryData accepts just like binary.
TRegDataType DataTypeOf(uint32_t Type) {
  switch (Type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
  }
}

// Depth counts levels below Node: a key without subkeys gives 0, and a key whose only child has
// one child gives 2. MoveKey adds this to the target's length so the copy stays within
// MaxRegKeyDepth.
size_t TreeDepth(const TRegKeyNode& Node) {
  size_t d = 0;
  for (const auto& k : Node.SubKeys()) d = std::max(d, TreeDepth(*k) + 1);
  return d;
}

// Pre-order walk: a key's create op comes before its values and before its subkeys, so every later
// op finds its parent created earlier in the same list. Names keep their stored case.
void CopyTreeOps(const TRegKeyNode& Node, const TRegPath& To, std::vector<TRegOp>& Ops) {
  Ops.push_back(TRegOp{roCreateKey, To, {}, REG_NONE, {}});
  for (const TRegValue& v : Node.Values()) Ops.push_back(TRegOp{roSetValue, To, v.Name, v.Type, v.Data});
  for (const auto& k : Node.SubKeys()) {
    TRegPath sub = To;
    sub.push_back(k->Name);
    CopyTreeOps(*k, sub, Ops);
  }
}

// Compares each part without case, and an equal path counts as a prefix. For example, {A,B} is a
// prefix of {a,b,C}, so moving a key onto itself or below itself is refused.
bool IsPrefix(const TRegPath& Prefix, const TRegPath& Path) {
  if (Prefix.size() > Path.size()) return false;
  for (size_t i = 0; i < Prefix.size(); ++i)
    if (!SameRegName(Prefix[i], Path[i])) return false;
  return true;
}

}  // namespace

// --- TRegistry ---------------------------------------------------------------

TRegistry::~TRegistry() {
  // CloseKey throws when a flush fails, and a destructor must not let that escape.
  try {
    CloseKey();
  } catch (const std::exception&) {
    // The changes stay pending in the hive and are written by the next flush.
  }
}

void TRegistry::SetRootKey(HKEY Value) {
  // Setting the same root keeps the open key. Any other root first closes it, which flushes
  // pending roots and may throw.
  if (Value == FRootKey) return;
  CloseKey();
  FRootKey = Value;
}

bool TRegistry::Resolve(const std::string& Key, TRegPath& Path, bool& Relative) const {
  // A leading backslash makes the key absolute. Otherwise it is appended to the open key's path,
  // or to the root when no key is open. With open key {Software,App}, "Sub\X" gives
  // {Software,App,Sub,X} and "\Sub" gives {Sub}. Path is filled even when the depth check fails.
  Relative = Key.empty() || Key.front() != '\\';
  Path = Relative && FKey.Open ? FKey.Path : TRegPath{};
  for (auto& p : SplitRegPath(Key)) Path.push_back(std::move(p));
  return Path.size() <= MaxRegKeyDepth;
}

bool TRegistry::PathExists(const TRegPath& Path) {
  bool found = false;
  try {
    // The lookup runs inside the read callback; an I/O error is rethrown as ERegistryException
    // with the same message.
    RegHiveRead(FRootKey, [&](const TRegKeyNode& t) { found = FindRegKey(t, Path) != nullptr; });
  } catch (const EInOutError& e) {
    throw ERegistryException(e.Message());
  }
  return found;
}

void TRegistry::Change(const std::vector<TRegOp>& Ops) {
  // RegHiveChange returns false for a root it does not know. The third argument is true only when
  // lazy write is off; with lazy write on, the root is recorded once for CloseKey to flush.
  if (!RegHiveChange(FRootKey, Ops, !FLazyWrite)) throw EInOutError("No such root key");
  if (FLazyWrite && std::find(FDirtyRoots.begin(), FDirtyRoots.end(), FRootKey) == FDirtyRoots.end())
    FDirtyRoots.push_back(FRootKey);
}

void TRegistry::ChangeKey(TRegPath Path, uint32_t KeyAccess) {
  // Closing comes first, so a failed flush of earlier lazy writes throws before the new key is
  // set. PathText is kept for error messages.
  CloseKey();
  FKey.Open = true;
  FKey.PathText = JoinRegPath(Path);
  FKey.Path = std::move(Path);
  FKey.Access = KeyAccess;
  FKey.Handle = GNextHandle++;
}

void TRegistry::CloseKey() {
  // The path is copied before FKey is reset so the error names the key just closed. The dirty list
  // is emptied before flushing, so every root is tried once and a failure is raised only after all
  // of them.
  const std::string path = FKey.PathText;
  FKey = TOpenKey{};
  std::vector<HKEY> roots;
  roots.swap(FDirtyRoots);
  bool failed = false;
  for (HKEY r : roots) {
    try {
      RegHiveFlush(r);
    } catch (const EInOutError&) {
      failed = true;  // stays pending in the hive
    }
  }
  if (failed) RaiseSetData(path);
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) {
  TRegPath path;
  bool relative = true;
  // A root without a name counts as unknown, and the open fails.
  if (RootKeyName(FRootKey).empty() || !Resolve(Key, path, relative)) return false;
  if (!PathExists(path)) {
    if (!CanCreate) return false;
    // Creating below an open key needs the right to create subkeys on it.
    if (relative && FKey.Open && !(FKey.Access & KEY_CREATE_SUB_KEY)) return false;
    // Names are checked only when creating; an existing key opens whatever its parts hold. With
    // lazy write, the create below records the root, and ChangeKey's CloseKey flushes it at once.
    for (const auto& p : path)
      if (!IsValidRegName(p)) return false;
    try {
      Change({TRegOp{roCreateKey, path, {}, REG_NONE, {}}});
    } catch (const EInOutError&) {
      return false;
    }
  }
  // An existing key opens with the object's FAccess, even when the key was only just created.
  ChangeKey(std::move(path), FAccess);
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& Key) {
  TRegPath path;
  bool relative = true;
  if (RootKeyName(FRootKey).empty() || !Resolve(Key, path, relative) || !PathExists(path)) return false;
  // Opened with KEY_READ only, so PutData later raises and DeleteValue returns false on this key.
  ChangeKey(std::move(path), KEY_READ);
  return true;
}

// Reports failure by throwing rather than returning false, and leaves the open key unchanged.
bool TRegistry::CreateKey(const std::string& Key) {
  TRegPath path;
  bool relative = true;
  bool ok = !RootKeyName(FRootKey).empty() && Resolve(Key, path, relative);
  for (const auto& p : path) ok = ok && IsValidRegName(p);
  // The right to create subkeys matters only when the path is missing; an existing key passes this
  // check without it.
  if (ok && relative && FKey.Open && !(FKey.Access & KEY_CREATE_SUB_KEY) && !PathExists(path)) ok = false;
  if (ok && !PathExists(path)) {
    try {
      Change({TRegOp{roCreateKey, path, {}, REG_NONE, {}}});
    } catch (const EInOutError&) {
      ok = false;
    }
  }
  if (!ok) throw ERegistryException("Failed to create key " + Key);
  return true;
}

bool TRegistry::DeleteKey(const std::string& Key) {
  TRegPath path;
  bool relative = true;
  // An empty path means the root and is refused. Unlike the value methods, no access right of the
  // open key is checked.
  if (!Resolve(Key, path, relative) || path.empty() || !PathExists(path)) return false;
  try {
    Change({TRegOp{roDeleteKey, path, {}, REG_NONE, {}}});
  } catch (const EInOutError&) {
    return false;
  }
  return true;
}

bool TRegistry::KeyExists(const std::string& Key) {
  TRegPath path;
  bool relative = true;
  return Resolve(Key, path, relative) && PathExists(path);
}

bool TRegistry::HasSubKeys() {
  std::vector<std::string> names;
  // All subkey names are gathered just to test whether there are any.
  GetKeyNames(names);
  return !names.empty();
}

void TRegistry::GetKeyNames(std::vector<std::string>& Strings) {
  Strings.clear();
  // With no open key, or when the open key has since been deleted, the list stays empty and no
  // error is raised.
  if (!FKey.Open) return;
  try {
    RegHiveRead(FRootKey, [&](const TRegKeyNode& t) {
      if (const TRegKeyNode* k = FindRegKey(t, FKey.Path))
        for (const auto& s : k->SubKeys()) Strings.push_back(s->Name);
    });
  } catch (const EInOutError& e) {
    throw ERegistryException(e.Message());
  }
}

void TRegistry::GetValueNames(std::vector<std::string>& Strings) {
  Strings.clear();
  if (!FKey.Open) return;
  try {
    RegHiveRead(FRootKey, [&](const TRegKeyNode& t) {
      if (const TRegKeyNode* k = FindRegKey(t, FKey.Path))
        for (const auto& v : k->Values()) Strings.push_back(v.Name);
    });
  } catch (const EInOutError& e) {
    throw ERegistryException(e.Message());
  }
}

void TRegistry::MoveKey(const std::string& OldName, const std::string& NewName, bool Delete) {
  TRegPath from, to;
  bool relative = true;
  // Both names resolve against the same open key, and the flag from the first call is overwritten.
  // An empty source path is refused because it means the root.
  if (!Resolve(OldName, from, relative) || !Resolve(NewName, to, relative) || from.empty()) return;
  // Moving a key into itself would copy without end and then delete the copy.
  if (IsPrefix(from, to)) return;
  std::vector<TRegOp> ops;
  bool ok = false;
  try {
    RegHiveRead(FRootKey, [&](const TRegKeyNode& t) {
      const TRegKeyNode* src = FindRegKey(t, from);
      // The move is dropped without an error when the source is missing, the target already exists
      // (keys are never merged) or the copy would be too deep. For example, a target of length 2
      // plus a source depth of 3 needs 5 levels.
      if (!src || FindRegKey(t, to) || to.size() + TreeDepth(*src) > MaxRegKeyDepth) return;
      CopyTreeOps(*src, to, ops);
      ok = true;
    });
  } catch (const EInOutError& e) {
    throw ERegistryException(e.Message());
  }
  if (!ok) return;
  // The delete comes after the whole copy in the same op list, so the source is removed only when
  // it is applied together with the copy.
  if (Delete) ops.push_back(TRegOp{roDeleteKey, from, {}, REG_NONE, {}});
  try {
    Change(ops);
  } catch (const EInOutError&) {
    RaiseSetData(NewName);
  }
}

void TRegistry::GetKeyNames(TStrings& Strings) {
  std::vector<std::string> v;
  GetKeyNames(v);
  // The TStrings overloads fill a line list from the vector form.
  Strings.AssignLines(v);
}

void TRegistry::GetValueNames(TStrings& Strings) {
  std::vector<std::string> v;
  GetValueNames(v);
  Strings.AssignLines(v);
}

bool TRegistry::GetValue(const std::string& Name, TRegValue& Value) {
  if (!FKey.Open) return false;
  bool found = false;
  try {
    RegHiveRead(FRootKey, [&](const TRegKeyNode& t) {
      const TRegKeyNode* k = FindRegKey(t, FKey.Path);
      const TRegValue* v = k ? k->FindValue(Name) : nullptr;
      if (v) {
        // The value is copied out so nothing refers to the tree after the callback returns.
        // FindValue matches the name without case.
        Value = *v;
        found = true;
      }
    });
  } catch (const EInOutError& e) {
    throw ERegistryException(e.Message());
  }
  return found;
}

TRegValue TRegistry::GetData(const std::string& Name) {
  TRegValue v;
  if (!GetValue(Name, v)) RaiseGetData(Name);
  return v;
}

void TRegistry::PutData(const std::string& Name, uint32_t Type, std::vector<uint8_t> Data) {
  // Writes need an open key with KEY_SET_VALUE and a name without line breaks or NULs. A violation
  // raises rather than returning false.
  if (!FKey.Open || !(FKey.Access & KEY_SET_VALUE) || !IsValidRegName(Name)) RaiseSetData(Name);
  try {
    Change({TRegOp{roSetValue, FKey.Path, Name, Type, std::move(Data)}});
  } catch (const EInOutError&) {
    RaiseSetData(Name);
  }
}

// Fn receives the stored key, or nullptr when it is gone, and returns the values to set. These
// become roSetValue ops on the tree that RegHiveUpdate passes. An I/O error or an unknown root
// ends in RaiseSetData.
void TRegistry::UpdateValues(const std::function<std::vector<TRegValue>(const TRegKeyNode* Stored)>& Fn) {
  if (!FKey.Open || !(FKey.Access & KEY_SET_VALUE)) RaiseSetData(FKey.PathText);
  bool known = false;
  try {
    known = RegHiveUpdate(FRootKey, [&](const TRegKeyNode& Tree) {
      std::vector<TRegOp> ops;
      for (TRegValue& v : Fn(FindRegKey(Tree, FKey.Path)))
        ops.push_back(TRegOp{roSetValue, FKey.Path, std::move(v.Name), v.Type, std::move(v.Data)});
      return ops;
    });
  } catch (const EInOutError&) {
  }
  if (!known) RaiseSetData(FKey.PathText);
}

bool TRegistry::ValueExists(const std::string& Name) {
  TRegValue v;
  return GetValue(Name, v);
}

bool TRegistry::DeleteValue(const std::string& Name) {
  // Returns false without an error when the key is read-only or the value is missing.
  if (!FKey.Open || !(FKey.Access & KEY_SET_VALUE) || !ValueExists(Name)) return false;
  try {
    Change({TRegOp{roDeleteValue, FKey.Path, Name, REG_NONE, {}}});
  } catch (const EInOutError&) {
    return false;
  }
  return true;
}

void TRegistry::RenameValue(const std::string& OldName, const std::string& NewName) {
  TRegValue v;
  // Names compare without case, so renaming "abc" to "ABC" finds the old value as the new one and
  // does nothing. A missing old value does nothing as well.
  if (!GetValue(OldName, v) || ValueExists(NewName)) return;
  if (!FKey.Open || !(FKey.Access & KEY_SET_VALUE) || !IsValidRegName(NewName)) RaiseSetData(NewName);
  try {
    // The new value is set before the old one is deleted, both in one op list. The renamed value
    // moves to the end of the key's value order.
    Change({TRegOp{roSetValue, FKey.Path, NewName, v.Type, std::move(v.Data)},
            TRegOp{roDeleteValue, FKey.Path, OldName, REG_NONE, {}}});
  } catch (const EInOutError&) {
    RaiseSetData(NewName);
  }
}

TRegDataType TRegistry::GetDataType(const std::string& ValueName) {
  TRegDataInfo info;
  // A missing value gives the type held by a default TRegDataInfo.
  GetDataInfo(ValueName, info);
  return info.RegData;
}

int32_t TRegistry::GetDataSize(const std::string& ValueName) {
  TRegDataInfo info;
  // Returns -1 for a missing value.
  return GetDataInfo(ValueName, info) ? info.DataSize : -1;
}

bool TRegistry::GetDataInfo(const std::string& ValueName, TRegDataInfo& Value) {
  Value = TRegDataInfo{};
  TRegValue v;
  if (!GetValue(ValueName, v)) return false;
  Value.RegData = DataTypeOf(v.Type);
  // Sizes above MaxInt are capped to fit the int32 field.
  Value.DataSize = int32_t(std::min<size_t>(v.Data.size(), size_t(MaxInt)));
  return true;
}

std::string TRegistry::ReadString(const std::string& Name) {
  TRegValue v;
  // A missing value or empty data returns "" without a type check; otherwise only string types
  // pass, and the text ends at the first NUL.
  if (!GetValue(Name, v) || v.Data.empty()) return {};
  if (v.Type != REG_SZ && v.Type != REG_EXPAND_SZ) RaiseType(Name);
  return RegDataToString(v.Data);
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) {
  PutData(Name, REG_SZ, StringToRegData(Value));
}

void TRegistry::WriteExpandString(const std::string& Name, const std::string& Value) {
  PutData(Name, REG_EXPAND_SZ, StringToRegData(Value));
}

int32_t TRegistry::ReadInteger(const std::string& Name) {
  const TRegValue v = GetData(Name);
  // Unlike ReadString, a missing value raises through GetData. The value needs exactly four bytes;
  // the cast maps 0xFFFFFFFF to -1.
  if (v.Type != REG_DWORD || v.Data.size() != 4) RaiseType(Name);
  return int32_t(RegDataToDword(v.Data));
}

void TRegistry::WriteInteger(const std::string& Name, int32_t Value) {
  PutData(Name, REG_DWORD, DwordToRegData(uint32_t(Value)));
}

bool TRegistry::ReadBool(const std::string& Name) { return ReadInteger(Name) != 0; }

void TRegistry::WriteBool(const std::string& Name, bool Value) { WriteInteger(Name, Value ? 1 : 0); }

double TRegistry::ReadFloat(const std::string& Name) {
  const TRegValue v = GetData(Name);
  double d = 0;
  // A double is stored as its raw 8 bytes in host order under REG_BINARY, so any other size
  // raises.
  if (v.Type != REG_BINARY || v.Data.size() != sizeof d) RaiseType(Name);
  std::memcpy(&d, v.Data.data(), sizeof d);
  return d;
}

void TRegistry::WriteFloat(const std::string& Name, double Value) {
  std::vector<uint8_t> data(sizeof Value);
  std::memcpy(data.data(), &Value, sizeof Value);
  PutData(Name, REG_BINARY, std::move(data));
}

int32_t TRegistry::ReadBinaryData(const std::string& Name, void* Buffer, int32_t BufSize) {
  TRegValue v;
  if (!GetValue(Name, v)) return 0;
  const TRegDataType t = DataTypeOf(v.Type);
  // A buffer smaller than the data raises instead of truncating. Empty data copies nothing, so
  // Buffer may then be null.
  if ((t != rdBinary && t != rdUnknown) || BufSize < 0 || v.Data.size() > size_t(BufSize)) RaiseType(Name);
  if (!v.Data.empty()) {
    if (!Buffer) RaiseGetData(Name);
    std::memcpy(Buffer, v.Data.data(), v.Data.size());
  }
  return int32_t(v.Data.size());
}

void TRegistry::WriteBinaryData(const std::string& Name, const void* Buffer, int32_t BufSize) {
  // BufSize 0 with a null Buffer writes an empty binary value.
  if (BufSize < 0 || (BufSize > 0 && !Buffer)) RaiseSetData(Name);
  const auto* p = static_cast<const uint8_t*>(Buffer);
  PutData(Name, REG_BINARY, std::vector<uint8_t>(p, p + BufSize));
}

// --- TRegIniFile -------------------------------------------------------------

TRegIniFile::TRegIniFile(const std::string& FileName) : FFileName(FileName) { OpenKey(FileName, true); }

// OpenKey's result is ignored. When it fails no key is open, so section lookups resolve from the
// root.
TRegIniFile::TRegIniFile(const std::string& FileName, uint32_t AAccess) : TRegistry(AAccess), FFileName(FileName) {
  OpenKey(FileName, true);
}

template <typename F> bool TRegIniFile::InSection(const std::string& Section, F&& Fn) {
  TRegPath path;
  bool relative = true;
  // The section resolves against the open key unless it starts with "\". When it is missing, Fn is
  // not called and the result is false.
  if (!Resolve(Section, path, relative) || !PathExists(path)) return false;
  // The section becomes the open key for the call; the key and its pending
  // writes stay with this object, so nothing is flushed in between.
  TOpenKey saved = FKey;
  // FKey is swapped directly instead of through ChangeKey, so no CloseKey flush runs and no new
  // handle is taken. The section gets FAccess, not the saved key's access.
  FKey.Open = true;
  FKey.PathText = JoinRegPath(path);
  FKey.Path = std::move(path);
  FKey.Access = FAccess;
  struct TRestore {
    TOpenKey& Key;
    TOpenKey Saved;
    // The restore runs on scope exit, so the previous key returns even when Fn throws.
    ~TRestore() { Key = std::move(Saved); }
  } restore{FKey, std::move(saved)};
  Fn();
  return true;
}

std::string TRegIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                    const std::string& Default) {
  // The default stays when the section or ident is missing, but a non-string value still raises
  // from TRegistry::ReadString.
  std::string result = Default;
  InSection(Section, [&] {
    if (ValueExists(Ident)) result = TRegistry::ReadString(Ident);
  });
  return result;
}

void TRegIniFile::WriteString(const std::string& Section, const std::string& Ident,
                              const std::string& Value) {
  // CreateKey raises when the section cannot be made. InSection then fails only if the section
  // vanished in between.
  CreateKey(Section);
  if (!InSection(Section, [&] { TRegistry::WriteString(Ident, Value); })) RaiseSetData(Ident);
}

int32_t TRegIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) {
  int32_t result = Default;
  InSection(Section, [&] {
    if (!ValueExists(Ident)) return;
    // Accepts both the decimal text that WriteInteger stores and DWORD values. For example, "42"
    // gives 42, text that does not parse gives Default, and other types raise from
    // TRegistry::ReadInteger.
    if (GetDataType(Ident) == rdString) {
      if (!TryParseIniInteger(TRegistry::ReadString(Ident), result)) result = Default;
    } else {
      result = TRegistry::ReadInteger(Ident);
    }
  });
  return result;
}

void TRegIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value) {
  // Stored as REG_SZ decimal text, so -5 is written as "-5" rather than as a DWORD.
  WriteString(Section, Ident, std::to_string(Value));
}

bool TRegIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
  return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TRegIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
  WriteInteger(Section, Ident, Value ? 1 : 0);
}

void TRegIniFile::ReadSection(const std::string& Section, std::vector<std::string>& Strings) {
  Strings.clear();
  InSection(Section, [&] { GetValueNames(Strings); });
}

// Sections are the subkeys of the open key.
void TRegIniFile::ReadSections(std::vector<std::string>& Strings) { GetKeyNames(Strings); }

void TRegIniFile::ReadSectionValues(const std::string& Section, std::vector<std::string>& Strings) {
  std::vector<std::string> names;
  ReadSection(Section, names);
  Strings.clear();
  // Each name reads its value through a separate section lookup. The line is "name=value", and a
  // non-string value raises.
  for (const auto& n : names) Strings.push_back(n + "=" + ReadString(Section, n, ""));
}

void TRegIniFile::ReadSection(const std::string& Section, TStrings& Strings) {
  std::vector<std::string> v;
  ReadSection(Section, v);
  Strings.AssignLines(v);
}

void TRegIniFile::ReadSections(TStrings& Strings) {
  std::vector<std::string> v;
  ReadSections(v);
  Strings.AssignLines(v);
}

void TRegIniFile::ReadSectionValues(const std::string& Section, TStrings& Strings) {
  std::vector<std::string> v;
  ReadSectionValues(Section, v);
  Strings.AssignLines(v);
}

// The result of the delete is ignored, so a missing section passes silently.
void TRegIniFile::EraseSection(const std::string& Section) { TRegistry::DeleteKey(Section); }

void TRegIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  InSection(Section, [&] { DeleteValue(Ident); });
}

// --- TRegistryIniFile --------------------------------------------------------

TRegistryIniFile::TRegistryIniFile(const std::string& FileName, uint32_t AAccess)
    : TCustomIniFile(FileName), FRegIniFile(FileName, AAccess) {}

std::string TRegistryIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                         const std::string& Default) {
  return FRegIniFile.ReadString(Section, Ident, Default);
}

void TRegistryIniFile::WriteString(const std::string& Section, const std::string& Ident,
                                   const std::string& Value) {
  FRegIniFile.WriteString(Section, Ident, Value);
}

int32_t TRegistryIniFile::ReadInteger(const std::string& Section, const std::string& Ident,
                                      int32_t Default) {
  return FRegIniFile.ReadInteger(Section, Ident, Default);
}

void TRegistryIniFile::ReadSection(const std::string& Section, std::vector<std::string>& Strings) {
  FRegIniFile.ReadSection(Section, Strings);
}

void TRegistryIniFile::ReadSections(std::vector<std::string>& Strings) { FRegIniFile.ReadSections(Strings); }

void TRegistryIniFile::ReadSectionValues(const std::string& Section, std::vector<std::string>& Strings) {
  FRegIniFile.ReadSectionValues(Section, Strings);
}

void TRegistryIniFile::EraseSection(const std::string& Section) { FRegIniFile.EraseSection(Section); }

void TRegistryIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
  FRegIniFile.DeleteKey(Section, Ident);
}

void TRegistryIniFile::UpdateFile() {
  try {
    // Flushes the root whether or not it has pending changes; the message has the same form as
    // RaiseSetData.
    RegHiveFlush(FRegIniFile.RootKey());
  } catch (const EInOutError&) {
    throw ERegistryException("Failed to set data for '" + FRegIniFile.CurrentPath() + "'");
  }
}

// --- Import and export -------------------------------------------------------

namespace {

// Whether an import statement can be carried out, so that a failing one stops
// the import before anything after it is changed.
bool CanApply(const TRegOp& Op) {
  // Depth and names are checked here so that a bad statement is caught before it joins the op
  // list.
  if (Op.Path.size() > MaxRegKeyDepth) return false;
  for (const std::string& p : Op.Path)
    if (!IsValidRegName(p)) return false;
  return Op.Kind != roSetValue || IsValidRegName(Op.Name);
}

std::string ShortLineText(std::string_view Text) {
  constexpr size_t Max = 80;
  // For example, a 100-byte line is cut to its first 80 bytes followed by "...".
  return Text.size() <= Max ? std::string(Text) : std::string(Text.substr(0, Max)) + "...";
}

}  // namespace

void ImportRegFile(const std::string& FileName) {
  std::string text;
  try {
    // When ReadFileToString returns false, the import ends without changing anything.
    if (!ReadFileToString(FileName, text, MaxImportBytes)) return;
  } catch (const EInOutError& e) {
    throw ERegistryException(e.Message());
  }
  std::vector<TRegOp> ops;
  std::string failure;
  auto fail = [&](int32_t Line, std::string_view What) {
    // Returning false stops the parser at the first bad line. Lines before the first section, such
    // as the header, never reach this.
    failure = "Import of '" + FileName + "' stopped at line " + std::to_string(Line) + ": " + ShortLineText(What);
    return false;
  };
  // A settings file from Windows is in its code page, or in UTF-16 as its registry editor exports.
  text = utf8::FromTextFile(text);
  ParseRegText(
      text,
      [&](const TRegTextEntry& e) {
        // After a failure, later entries are ignored, but ops gathered before it are still applied
        // below.
        if (!failure.empty()) return;
        TRegPath path = SplitRegPath(e.KeyPath);
        // "HKEY_CURRENT_USER\Software\App" gives {Software,App}. A section naming any other root
        // lands in the same place under HKEY_CURRENT_USER.
        if (!path.empty()) path.erase(path.begin());  // the root part, whatever it names
        TRegOp op;
        switch (e.Kind) {
          case reKey: op = TRegOp{roCreateKey, std::move(path), {}, REG_NONE, {}}; break;
          case reDeleteKey:
            // "[-HKEY_CURRENT_USER]" is skipped silently rather than failing.
            if (path.empty()) return;  // never the whole hive
            op = TRegOp{roDeleteKey, std::move(path), {}, REG_NONE, {}};
            break;
          case reValue: op = TRegOp{roSetValue, std::move(path), e.Name, e.Type, e.Data}; break;
          case reDeleteValue: op = TRegOp{roDeleteValue, std::move(path), e.Name, REG_NONE, {}}; break;
        }
        if (!CanApply(op)) {
          fail(e.Line, e.Kind == reValue || e.Kind == reDeleteValue ? "invalid value name " + e.Name
                                                                    : "invalid key " + e.KeyPath);
          return;
        }
        ops.push_back(std::move(op));
      },
      [&](int32_t Line, std::string_view Text) { return fail(Line, Text); });
  // All accepted ops go to HKEY_CURRENT_USER in one change with its third argument true. The
  // failure, if any, is thrown afterwards.
  if (!ops.empty()) {
    try {
      RegHiveChange(HKEY_CURRENT_USER, ops, true);
    } catch (const EInOutError& e) {
      throw ERegistryException(e.Message());
    }
  }
  if (!failure.empty()) throw ERegistryException(failure);
}

bool ExportRegKey(HKEY Root, const std::string& Key, const std::string& FileName) {
  // Key holds no root part; it is looked up below Root.
  const TRegPath path = SplitRegPath(Key);
  std::string text(RegTextHeader);
  bool found = false;
  try {
    RegHiveRead(Root, [&](const TRegKeyNode& t) {
      const TRegKeyNode* k = FindRegKey(t, path);
      if (!k) return;
      found = true;
      std::string full = RootKeyName(Root);
      // The section path is the root's name followed by each part, joined with backslashes.
      for (const auto& p : path) full += '\\' + p;
      FormatRegKeyTree(text, full, *k, true);
    });
    // The file is written only when the key exists, after the read callback has returned;
    // otherwise the result is false and no file is made.
    if (found) AtomicWriteFile(FileName, text);
  } catch (const EInOutError& e) {
    throw ERegistryException(e.Message());
  }
  return found;
}

}  // namespace kv
