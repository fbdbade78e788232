/*
 * Keeps a list of strings, each paired with an optional object pointer. TStrings builds adding,
 * moving, searching, name=value access and the text, delimited and stream forms on a few
 * primitives: Count, Get, Insert, Delete, Clear and the object accessors. TStringList supplies
 * those primitives over a vector of items. Bulk operations bracket their work with BeginUpdate and
 * EndUpdate, which nest through a counter, and call EndUpdate on both the normal and the exception
 * path so the counter stays balanced. TStringList turns the outermost pair into one OnChanging and
 * one OnChange, and suppresses per-item events in between.
 */
#include "platform/rtl/string_list.h"

#include <algorithm>
#include <numeric>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/utf8.h"

namespace kv {

namespace {
// Space and every control byte count as blank; UTF-8 lead and continuation bytes are above 0x7F,
// so they never count.
bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

// ---- TStrings ----

void TStrings::Error(const std::string& Msg, int32_t Data) {
  // Only the first "%d" is replaced, e.g. "List index out of bounds (%d)" with 7 gives "List index
  // out of bounds (7)"; a message without "%d" is thrown as it stands.
  std::string m = Msg;
  const size_t p = m.find("%d");
  if (p != std::string::npos) m.replace(p, 2, std::to_string(Data));
  throw EStringListError(m);
}

// Replaces a line by deleting and reinserting it at the same index, carrying its object across to
// the new line.
void TStrings::Put(int32_t Index, const std::string& S) {
  TObject* obj = GetObject(Index);
  Delete(Index);
  InsertObject(Index, S, obj);
}

// The base list stores no objects: GetObject answers nullptr and PutObject drops the pointer, so
// AddObject and InsertObject still work on string-only descendants.
TObject* TStrings::GetObject(int32_t) const { return nullptr; }
void TStrings::PutObject(int32_t, TObject*) {}

int32_t TStrings::Add(const std::string& S) {
  const int32_t i = Count();
  Insert(i, S);
  return i;
}

int32_t TStrings::AddObject(const std::string& S, TObject* AObject) {
  const int32_t i = Add(S);
  PutObject(i, AObject);
  return i;
}

void TStrings::InsertObject(int32_t Index, const std::string& S, TObject* AObject) {
  Insert(Index, S);
  PutObject(Index, AObject);
}

void TStrings::AddStrings(const TStrings* Source) {
  if (!Source) return;
  // One update spans the whole copy, so a TStringList target fires a single OnChanging/OnChange
  // pair instead of one per line.
  BeginUpdate();
  try {
    // Source may be this list: take the count first.
    const int32_t n = Source->Count();
    for (int32_t i = 0; i < n; ++i) AddObject(Source->Get(i), Source->GetObject(i));
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TStrings::AssignLines(const std::vector<std::string>& Lines) {
  BeginUpdate();
  try {
    Clear();
    for (const auto& s : Lines) Add(s);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Line and object of Index1 are saved first, because writing Index1 overwrites them before Index2
// is written.
void TStrings::Exchange(int32_t Index1, int32_t Index2) {
  BeginUpdate();
  try {
    const std::string s = Get(Index1);
    TObject* o = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, s);
    PutObject(Index2, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// NewIndex applies to the list after the deletion, e.g. moving 0 to 2 in [a,b,c] deletes a to get
// [b,c], then inserts at 2, giving [b,c,a].
void TStrings::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  BeginUpdate();
  try {
    const std::string s = Get(CurIndex);
    TObject* o = GetObject(CurIndex);
    PutObject(CurIndex, nullptr);  // an owning list must not free the object on the way
    Delete(CurIndex);
    InsertObject(NewIndex, s, o);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Linear scan returning the first index that CompareStrings reports equal, or -1.
int32_t TStrings::IndexOf(const std::string& S) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (CompareStrings(Get(i), S) == 0) return i;
  return -1;
}

// Each line is split at its first separator; lines without one never match, so an empty Name
// matches only a line that starts with the separator.
int32_t TStrings::IndexOfName(const std::string& Name) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const std::string s = Get(i);
    const size_t p = s.find(FNameValueSeparator);
    if (p != std::string::npos && CompareStrings(s.substr(0, p), Name) == 0) return i;
  }
  return -1;
}

int32_t TStrings::IndexOfObject(TObject* AObject) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetObject(i) == AObject) return i;
  return -1;
}

std::string TStrings::Names(int32_t Index) const {
  const std::string s = Get(Index);
  const size_t p = s.find(FNameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::Values(const std::string& Name) const {
  const int32_t i = IndexOfName(Name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

// A non-empty Value rewrites the found line or appends "Name=Value"; an empty Value removes the
// line, and does nothing when the name is absent. E.g. SetValue("a","") on [a=1,b=2] leaves [b=2].
void TStrings::SetValue(const std::string& Name, const std::string& Value) {
  const int32_t i = IndexOfName(Name);
  if (!Value.empty()) {
    const std::string line = Name + FNameValueSeparator + Value;
    if (i < 0) Add(line);
    else Put(i, line);
  } else if (i >= 0) {
    Delete(i);
  }
}

// Everything after the first separator, so "a=b=c" gives "b=c"; a line without a separator gives
// an empty string.
std::string TStrings::ValueFromIndex(int32_t Index) const {
  const std::string s = Get(Index);
  const size_t p = s.find(FNameValueSeparator);
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// Each line gets its own trailing "\n", so an empty list gives "" and a list holding one empty
// line gives "\n".
std::string TStrings::Text() const {
  std::string r;
  for (int32_t i = 0; i < Count(); ++i) {
    r += Get(i);
    r += '\n';
  }
  return r;
}

// Each pass adds the text up to the next CR or LF, then consumes one break, with CR LF counting as
// one. E.g. "a\r\nb\n\nc" gives a, b, an empty line and c; a final break adds no empty line
// because the loop ends there.
void TStrings::SetText(std::string_view Value) {
  BeginUpdate();
  try {
    Clear();
    const size_t n = Value.size();
    size_t i = 0;
    while (i < n) {
      const size_t start = i;
      while (i < n && Value[i] != '\n' && Value[i] != '\r') ++i;
      Add(std::string(Value.substr(start, i - start)));
      if (i < n && Value[i] == '\r') {
        ++i;
        if (i < n && Value[i] == '\n') ++i;
      } else if (i < n) {
        ++i;
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::DelimitedWith(char Delim, char Quote) const {
  const int32_t n = Count();
  // A lone empty line would otherwise give an empty text, which reads back as an empty list, so it
  // is written as two quote characters.
  if (n == 1 && Get(0).empty()) return std::string(2, Quote);
  std::string r;
  for (int32_t i = 0; i < n; ++i) {
    const std::string s = Get(i);
    // An item is quoted when any byte is blank, the quote or the delimiter, because reading splits
    // at all three; with ',' and '"' the item a b becomes "a b" while ab stays bare.
    const bool quote = std::any_of(s.begin(), s.end(), [&](char c) { return IsBlankByte(c) || c == Quote || c == Delim; });
    if (i > 0) r += Delim;
    r += quote ? AnsiQuotedStr(s, Quote) : s;
  }
  return r;
}

void TStrings::SetDelimitedWith(std::string_view Value, char Delim, char Quote) {
  auto skipBlanks = [&](size_t& p) {
    while (p < Value.size() && IsBlankByte(Value[p])) ++p;
  };
  BeginUpdate();
  try {
    Clear();
    size_t p = 0;
    skipBlanks(p);
    while (p < Value.size()) {
      std::string item;
      // AnsiExtractQuotedStr undoubles inner quotes and leaves p just past the closing quote.
      if (Value[p] == Quote) {
        item = AnsiExtractQuotedStr(Value, p, Quote);
      } else {
        const size_t start = p;
        while (p < Value.size() && !IsBlankByte(Value[p]) && Value[p] != Delim) ++p;
        item = std::string(Value.substr(start, p - start));
      }
      Add(item);
      skipBlanks(p);
      // At most one delimiter is consumed per item, and blanks alone also separate items, so "a
      // b,,c" gives a, b, an empty item and c.
      if (p < Value.size() && Value[p] == Delim) {
        if (p + 1 == Value.size()) Add(std::string());  // a trailing delimiter ends with an empty item
        ++p;
        skipBlanks(p);
      }
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

std::string TStrings::DelimitedText() const { return DelimitedWith(FDelimiter, FQuoteChar); }
void TStrings::SetDelimitedText(std::string_view Value) { SetDelimitedWith(Value, FDelimiter, FQuoteChar); }
std::string TStrings::CommaText() const { return DelimitedWith(',', '"'); }
void TStrings::SetCommaText(std::string_view Value) { SetDelimitedWith(Value, ',', '"'); }

// Only the outermost call reaches SetUpdateState(true), and it does so while the count is still
// zero.
void TStrings::BeginUpdate() {
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

// A call with no open update returns at once; the call that brings the count back to zero signals
// SetUpdateState(false).
void TStrings::EndUpdate() {
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

int TStrings::CompareStrings(const std::string& S1, const std::string& S2) const { return AnsiCompareText(S1, S2); }

void TStrings::LoadFromFile(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(f);
}

void TStrings::LoadFromStream(TStream& Stream) {
  // Only the bytes from the current position to the end are read, in one buffer. More than
  // INT32_MAX bytes are rejected, since ReadBuffer is passed a 32-bit count.
  const int64_t size = Stream.Size() - Stream.Position();
  std::string data;
  if (size > 0) {
    if (size > INT32_MAX) throw EReadError("Unerwartetes Dateiende");
    data.resize(static_cast<size_t>(size));
    Stream.ReadBuffer(data.data(), static_cast<int32_t>(size));
  }
  // The raw bytes pass through utf8::FromTextFile before SetText splits them into lines.
  SetText(utf8::FromTextFile(data));
}

void TStrings::SaveToFile(const std::string& FileName) const { SaveFileAtomically(FileName, Text()); }

void TStrings::SaveToStream(TStream& Stream) const {
  const std::string t = Text();
  size_t done = 0;
  while (done < t.size()) {
    // Chunks of at most 2^30 bytes keep each count within WriteBuffer's 32-bit parameter; a 3 GiB
    // text takes three writes.
    const int32_t n = static_cast<int32_t>(std::min<size_t>(t.size() - done, 1u << 30));
    Stream.WriteBuffer(t.data() + done, n);
    done += static_cast<size_t>(n);
  }
}

// Strings are compared byte for byte with !=, not through CompareStrings, so case differences
// count even on a case-insensitive list; objects are not compared.
bool TStrings::Equals(const TStrings* Other) const {
  if (!Other || Other->Count() != Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (Get(i) != Other->Get(i)) return false;
  return true;
}

void TStrings::Assign(const TPersistent* Source) {
  const TStrings* src = dynamic_cast<const TStrings*>(Source);
  // Sources that are not string lists go to TPersistent::Assign.
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  // Without this return, Clear would empty the source before AddStrings copies it.
  if (src == this) return;
  BeginUpdate();
  try {
    Clear();
    // Separator, quote and delimiter are copied, but the sorting, duplicate and case settings of a
    // TStringList are not.
    FNameValueSeparator = src->FNameValueSeparator;
    FQuoteChar = src->FQuoteChar;
    FDelimiter = src->FDelimiter;
    AddStrings(src);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---- TStringList ----

TStringList::~TStringList() {
  // Handlers are detached before the owned objects are freed.
  OnChange = nullptr;
  OnChanging = nullptr;
  if (FOwnsObjects)
    for (TStringItem& it : FList) FreeAndNil(it.FObject);
}

// Valid range is 0..Count-1; Insert checks its own range because Count itself is a valid insert
// position.
void TStringList::CheckIndex(int32_t Index) const {
  if (Index < 0 || Index >= Count()) Error("List index out of bounds (%d)", Index);
}

std::string TStringList::Get(int32_t Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].FString;
}

// Changes the string in place and keeps the object; sorted lists refuse it, because a new string
// could break their order.
void TStringList::Put(int32_t Index, const std::string& S) {
  if (FSorted) Error("Operation not allowed on sorted list", 0);
  CheckIndex(Index);
  Changing();
  FList[static_cast<size_t>(Index)].FString = S;
  Changed();
}

TObject* TStringList::GetObject(int32_t Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].FObject;
}

// Allowed on sorted lists, since objects do not take part in the order.
void TStringList::PutObject(int32_t Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  FList[static_cast<size_t>(Index)].FObject = AObject;
  Changed();
}

void TStringList::Insert(int32_t Index, const std::string& S) {
  if (FSorted) Error("Operation not allowed on sorted list", 0);
  if (Index < 0 || Index > Count()) Error("List index out of bounds (%d)", Index);
  InsertItem(Index, S, nullptr);
}

// Insertion without checks, shared by Insert and AddObject; AddObject reaches sorted lists through
// it, at the position Find returned.
void TStringList::InsertItem(int32_t Index, const std::string& S, TObject* AObject) {
  Changing();
  FList.insert(FList.begin() + Index, TStringItem{S, AObject});
  Changed();
}

void TStringList::Delete(int32_t Index) {
  CheckIndex(Index);
  Changing();
  // The pointer is saved before erase removes the item that holds it.
  TObject* obj = FList[static_cast<size_t>(Index)].FObject;
  FList.erase(FList.begin() + Index);
  if (FOwnsObjects) delete obj;  // after removal, so its destructor sees a consistent list
  Changed();
}

// An empty list returns without events. The items are swapped out first, so FList is already empty
// while owned objects are destroyed.
void TStringList::Clear() {
  if (FList.empty()) return;
  Changing();
  std::vector<TStringItem> old;
  old.swap(FList);
  if (FOwnsObjects)
    for (TStringItem& it : old) FreeAndNil(it.FObject);
  Changed();
}

int32_t TStringList::Add(const std::string& S) { return AddObject(S, nullptr); }

// Unsorted lists append. Sorted lists take Find's position: on a duplicate, dupIgnore returns the
// existing index without adding, and dupAccept inserts in front of the equal items.
int32_t TStringList::AddObject(const std::string& S, TObject* AObject) {
  int32_t index;
  if (!FSorted) {
    index = Count();
  } else if (Find(S, index)) {
    switch (FDuplicates) {
      case dupIgnore: return index;
      // Error never returns, so this case cannot fall into dupAccept.
      case dupError: Error("String list does not allow duplicates", 0);
      case dupAccept: break;
    }
  }
  InsertItem(index, S, AObject);
  return index;
}

// Swaps whole items, string and object together, under one Changing/Changed pair.
void TStringList::Exchange(int32_t Index1, int32_t Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
  Changed();
}

// Sorted lists use the binary search; unsorted ones use the linear scan.
int32_t TStringList::IndexOf(const std::string& S) const {
  if (!FSorted) return TStrings::IndexOf(S);
  int32_t i;
  return Find(S, i) ? i : -1;
}

// Lower-bound search. E.g. [a,b,b,c] with dupAccept and S=b: mid 1 is equal, so hi=0; mid 0 is
// smaller, so lo=1, giving Index 1, found. For S=bz in [a,b,c] the search ends with Index 2 and
// false.
bool TStringList::Find(const std::string& S, int32_t& Index) const {
  int32_t lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = CompareStrings(FList[static_cast<size_t>(mid)].FString, S);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // With lo at mid and hi below it, the loop ends at this match.
        if (FDuplicates != dupAccept) lo = mid;
      }
    }
  }
  Index = lo;
  return found;
}

// Sorts through CustomSort with the list's own CompareStrings, so the order follows CaseSensitive.
void TStringList::Sort() {
  CustomSort([](TStringList* L, int32_t a, int32_t b) {
    return L->CompareStrings(L->FList[static_cast<size_t>(a)].FString, L->FList[static_cast<size_t>(b)].FString);
  });
}

// Fewer than two items or an empty comparer return without events.
void TStringList::CustomSort(const TStringListSortCompare& Compare) {
  if (FList.size() < 2 || !Compare) return;
  Changing();
  std::vector<int32_t> order(FList.size());
  // The stable sort permutes indices, not items: lines [c,a,b] give order [1,2,0], and the items
  // are then moved into that order in one pass.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return Compare(this, a, b) < 0; });
  std::vector<TStringItem> sorted;
  sorted.reserve(FList.size());
  for (int32_t i : order) sorted.push_back(std::move(FList[static_cast<size_t>(i)]));
  FList.swap(sorted);
  Changed();
}

// Turning sorting on sorts the current lines once; turning it off keeps their order.
void TStringList::SetSorted(bool Value) {
  if (FSorted == Value) return;
  if (Value) Sort();
  FSorted = Value;
}

// The comparison order has changed, so a sorted list is sorted again to keep Find valid.
void TStringList::SetCaseSensitive(bool Value) {
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  if (FSorted) Sort();
}

// Events are held back while an update is open.
void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

// BeginUpdate calls this before it counts up, and EndUpdate after it counts down to zero, so both
// guards let the events through.
void TStringList::SetUpdateState(bool Updating) {
  if (Updating) Changing();
  else Changed();
}

// AnsiCompareStr compares raw code points; AnsiCompareText compares them after folding to lower
// case.
int TStringList::CompareStrings(const std::string& S1, const std::string& S2) const {
  return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

}  // namespace kv
