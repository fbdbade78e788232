// TFormPlacement: the window part of the form store, its store object, links and hook.
#include "components/form_storage.h"

#include <algorithm>
#include <cmath>

#include "components/str_utils.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/system/registry.h"
#include "platform/ui/application.h"
#include "platform/ui/monitors.h"

namespace kv {

namespace {

// Maps the published root choice to a registry root handle. prCurrentUser, and any value outside
// the enumeration, falls to HKEY_CURRENT_USER, so the default branch is also the usual case.
HKEY RootKeyOf(TPlacementRegRoot R) {
  switch (R) {
    case prLocalMachine: return HKEY_LOCAL_MACHINE;
    case prCurrentConfig: return HKEY_CURRENT_CONFIG;
    case prClassesRoot: return HKEY_CLASSES_ROOT;
    case prUsers: return HKEY_USERS;
    case prDynData: return HKEY_DYN_DATA;
    default: return HKEY_CURRENT_USER;
  }
}

// The profile functions strip one pair of quotes on reading; a quoted text
// gets one more pair so that it reads back as written.
std::string IniQuoted(const std::string& S) {
  // Only a text of at least two characters that starts and ends with the same kind of quote gets
  // wrapped. For example 'ab' is written with double quotes around it, while a lone quote
  // character or an empty text is written unchanged.
  if (S.size() >= 2 && ((S.front() == '"' && S.back() == '"') || (S.front() == '\'' && S.back() == '\'')))
    return '"' + S + '"';
  return S;
}

// Joins four integers with commas and no spaces, e.g. 10,20,110,220. ReadPlacement splits this
// back into words 1 to 4 with GetWord.
std::string PosText(int32_t A, int32_t B, int32_t C, int32_t D) {
  return IntToStr(A) + "," + IntToStr(B) + "," + IntToStr(C) + "," + IntToStr(D);
}

// No desktop reaches this far: a stored coordinate beyond it is damage, held
// so that sizes and sums made of it cannot overflow.
constexpr int32_t kFarthestPlace = 1 << 20;

// The current screen size in parentheses, e.g. (1920x1080). It is appended to the position names
// so that each resolution keeps its own entry beside the plain one.
std::string ScreenSuffix() { return "(" + IntToStr(Screen->Width()) + "x" + IntToStr(Screen->Height()) + ")"; }

// Frame sizes of the border styles, as the window system's metrics give them.
TPoint FrameMetrics(TFormBorderStyle Style) {
  // Styles not listed here give zero, so AdjustMaximizedPosition then sets the maximised position
  // to 0,0.
  switch (Style) {
    case bsSingle:
    case bsToolWindow: return TPoint{1, 1};
    case bsSizeable:
    case bsSizeToolWin: return TPoint{4, 4};
    case bsDialog: return TPoint{3, 3};
    default: return TPoint{0, 0};
  }
}

}  // namespace

// The same identifier is written by WritePlacement and compared by ReadPlacement.
const char* const kFontScaleIdent = "FontScalePercent";

// Rounds the applied scale to whole percent, e.g. 1.25 gives 125. With no form, 100 is assumed,
// which matches the default ReadPlacement uses when the entry is absent.
int32_t FontScalePercent(const TCustomForm* Form) {
  return Form ? int32_t(std::lround(Form->AppliedScale() * 100)) : 100;
}

// ---- TWinMinMaxInfo ----

void TWinMinMaxInfo::SetValue(int32_t Index, int32_t Value) {
  // Indices outside 0..7 are ignored. Writing the value already held does not notify the owner, so
  // setting the same limit twice does not rework the hook or queue the limits again.
  if (Index < 0 || Index > 7 || FValues[size_t(Index)] == Value) return;
  FValues[size_t(Index)] = Value;
  // The owner reacts by attaching or dropping its window hook, recomputing the maximised position
  // and reapplying the limits to a shown form.
  if (FOwner) FOwner->MinMaxInfoChanged();
}

// All eight values at zero means no limits were set. UpdateHook then hooks the form only for
// PreventResize, and HookedMessage only forces the maximised position to 0,0.
bool TWinMinMaxInfo::DefaultMinMaxInfo() const {
  return std::all_of(std::begin(FValues), std::end(FValues), [](int32_t v) { return v == 0; });
}

void TWinMinMaxInfo::Assign(const TPersistent* Source) {
  // A source of another type is handed to the base class, and no notification is sent.
  auto* s = dynamic_cast<const TWinMinMaxInfo*>(Source);
  if (!s) {
    TPersistent::Assign(Source);
    return;
  }
  // Copies all eight values and notifies once, where SetValue would notify once per changed value.
  std::copy(std::begin(s->FValues), std::end(s->FValues), std::begin(FValues));
  if (FOwner) FOwner->MinMaxInfoChanged();
}

const TPropertyTable& TWinMinMaxInfo::PropertyTable() const {
  // Built once, on first use. The names follow the FValues order used by the accessors, so name i
  // reads and writes Value(i).
  static const auto& table = TPropertyTable::Make<TWinMinMaxInfo>(TPersistent::PropertyTable(), [](auto& p) {
    static const char* const names[] = {"MaxPosLeft",     "MaxPosTop",     "MaxSizeHeight", "MaxSizeWidth",
                                        "MaxTrackHeight", "MaxTrackWidth", "MinTrackHeight", "MinTrackWidth"};
    // Each lambda captures its own index by value, so every property reaches a distinct slot.
    for (int32_t i = 0; i < 8; ++i)
      p.Integer(
          names[i], [i](const TWinMinMaxInfo& o) { return o.Value(i); },
          [i](TWinMinMaxInfo& o, int32_t v) { o.SetValue(i, v); });
  });
  return table;
}

// ---- TIniLink ----

TIniLink::~TIniLink() {
  OnSave = nullptr;
  OnLoad = nullptr;
  // Leaving the storage removes this link from the storage's list, so the storage never keeps a
  // pointer to a destroyed link.
  SetStorage(nullptr);
}

// Keeps both sides in step: the old storage forgets this link and the new one records it. Setting
// the same storage again does nothing.
void TIniLink::SetStorage(TFormPlacement* Value) {
  if (Value == FStorage) return;
  if (FStorage) FStorage->RemoveLink(this);
  FStorage = Value;
  if (Value) Value->AddLink(this);
}

// Uses the section as set, not IniSection(), so with no explicit section the result is empty
// rather than the derived default. A section Main gives Main followed by a backslash.
std::string TIniLink::BaseSection() const {
  if (!FStorage) return {};
  const std::string& s = FStorage->IniSectionValue();
  return s.empty() ? s : s + "\\";
}

// Non-null only while the storage has its store open: during a save or restore, or between
// explicit OpenStorage and CloseStorage calls.
TCustomIniFile* TIniLink::StorageObject() const { return FStorage ? FStorage->StorageObject() : nullptr; }

// Called by StorePlacement for each link while the store is open; the handler gets the link as
// sender.
void TIniLink::SaveToStorage() {
  if (OnSave) OnSave(this);
}

// Called by LoadPlacement for each link, only when the stored version is accepted.
void TIniLink::LoadFromStorage() {
  if (OnLoad) OnLoad(this);
}

// ---- TFormPlacement ----

TFormPlacement::TFormPlacement(TComponent* AOwner) : TComponent(AOwner) {
  // Only a form owner stores state and position by default. A frame or control owner starts with
  // no options, so only its links and handlers store anything.
  if (dynamic_cast<TCustomForm*>(AOwner)) FOptions = TPlacementOptions{fpState, fpPosition};
  // The hook exists from the start but is attached to a window only by UpdateHook, when limits or
  // PreventResize need it.
  FHook = new TKvWindowHook(this);
  // Messages reach HookedMessage after the window has handled them, which lets it rework results
  // such as the hit-test code.
  FHook->AfterMessage = [this](TObject* S, TMessage& M, bool& H) { HookedMessage(S, M, H); };
}

TFormPlacement::~TFormPlacement() {
  Destroying();
  // Nothing may escape the destructor, so any exception from freeing a store that is still open is
  // swallowed.
  try {
    FStore.reset();
  } catch (...) {
  }
  while (!FLinks.empty()) FLinks.back()->SetStorage(nullptr);
  // At design time Loaded returns before hooking, so there is nothing to undo.
  if (!ComponentState().Contains(csDesigning)) {
    FHook->SetWinControl(nullptr);
    UnhookFormEvents();
  }
}

// Returned by reference so the program can set it before any storage builds its registry key in
// StorageName.
std::string& TFormPlacement::CompanyName() {
  // Never destroyed: forms still open at exit store their placement under it.
  static std::string* const name = new std::string;
  return *name;
}

// When true and the application has a non-empty title, StorageName uses the title instead of the
// executable's name in the registry key.
bool& TFormPlacement::UseAppTitle() {
  static bool use = false;
  return use;
}

// Null when the owner is not a form, which turns bounds, state, hook and size-limit work into
// no-ops for frame- or control-owned storages.
TCustomForm* TFormPlacement::Form() const { return dynamic_cast<TCustomForm*>(Owner()); }

TCustomForm* TFormPlacement::HostForm() const {
  if (TCustomForm* f = Form()) return f;
  return GetParentForm(dynamic_cast<const TControl*>(Owner()));
}

// Outside destruction, the default is recomputed and cached on each call through the mutable
// FDefaultSection, so a renamed owner gets its new section.
std::string TFormPlacement::IniSection() const {
  if (!FIniSection.empty()) return FIniSection;
  // While the form is being destroyed its class is no longer the program's
  // own: the section found before stays.
  if (FDestroying && !FDefaultSection.empty()) return FDefaultSection;
  FDefaultSection = DefaultSection();
  return FDefaultSection;
}

// A form of class TMainForm gives TMainForm. A control Grid1 on it gives TMainFormGrid1, with no
// separator. A non-control Timer1 owned by that form gives TMainForm.Timer1.
std::string TFormPlacement::DefaultSection() const {
  TComponent* o = Owner();
  if (!o) return {};
  if (auto* f = dynamic_cast<TCustomForm*>(o)) return f->ClassName();
  if (auto* c = dynamic_cast<TControl*>(o)) {
    if (TCustomForm* pf = GetParentForm(c)) return pf->ClassName() + c->Name();
    if (c->Parent()) return c->Parent()->Name() + c->Name();
    return c->Name();
  }
  if (o->Owner() && dynamic_cast<TCustomForm*>(o->Owner())) return o->Owner()->ClassName() + "." + o->Name();
  return o->Name();
}

// An explicit IniFileName replaces the whole computed name in both modes, so with the registry it
// must be a key path. Without it, CompanyName Tools and the executable Demo.exe give
// Software\Tools\Demo.
std::string TFormPlacement::StorageName() const {
  if (FUseRegistry) {
    if (!FIniFileName.empty()) return FIniFileName;
    std::string key = "Software\\";
    if (!CompanyName().empty()) key += CompanyName() + "\\";
    if (UseAppTitle() && Application && !Application->Title().empty()) key += Application->Title();
    else key += ChangeFileExt(ExtractFileName(Application ? Application->ExeName() : std::string()), "");
    return key;
  }
  if (!FIniFileName.empty()) return FIniFileName;
  // Without an Application, a fixed base name stands in for the executable's name.
  return ChangeFileExt(ExtractFileName(Application ? Application->ExeName() : std::string("kavrelin")), ".INI");
}

void TFormPlacement::OpenStorage(bool ReadOnly) {
  // A store that is already open is reused as it is, even one opened read-only when a write is now
  // wanted. The nested caller then neither reopens nor closes it.
  if (FStore) return;
  if (FUseRegistry) {
    const std::string key = StorageName();
    auto reg = std::make_unique<TRegistryIniFile>(key, ReadOnly ? KEY_READ : KEY_ALL_ACCESS);
    // For another root, the root is switched and the key opened again there. With write access,
    // the second argument lets the key be created.
    if (FRegistryRoot != prCurrentUser) {
      reg->RegIniFile().SetRootKey(RootKeyOf(FRegistryRoot));
      reg->RegIniFile().OpenKey(key, !ReadOnly);
    }
    FStore = std::move(reg);
  } else {
    FStore = std::make_unique<TIniFile>(StorageName());
  }
}

void TFormPlacement::CloseStorage() {
  if (!FStore) return;
  // FStore is emptied before UpdateFile, so it is already clear if that raises, and a later
  // OpenStorage starts afresh.
  std::unique_ptr<TCustomIniFile> store = std::move(FStore);
  // A write that did not reach the disk raises here, so it is reported, not lost.
  store->UpdateFile();
}

std::string TFormPlacement::ReadSectionString(const std::string& Section, const std::string& Ident,
                                              const std::string& Default) {
  // The store is opened only when none is open and closed again afterwards. On failure, a store
  // opened here is dropped without UpdateFile, while a caller's store stays open.
  const bool opened = !FStore;
  OpenStorage(true);
  std::string r;
  try {
    r = FStore->ReadString(Section, Ident, Default);
    // Records what the store really held, so WriteSectionString can skip an unchanged value. A
    // missing entry is forgotten, so that writing the default later still creates it.
    if (FStore->ValueExists(Section, Ident))
      FSeen[SeenKey(Section, Ident)] = r;
    else
      FSeen.erase(SeenKey(Section, Ident));
  } catch (...) {
    if (opened) FStore.reset();
    throw;
  }
  if (opened) CloseStorage();
  return r;
}

void TFormPlacement::WriteSectionString(const std::string& Section, const std::string& Ident,
                                        const std::string& Value) {
  const std::string key = SeenKey(Section, Ident);
  // For example, NormPos read as 10,20,110,220 and saved unchanged causes no write, so a newer
  // value from another instance stays.
  if (const auto seen = FSeen.find(key); seen != FSeen.end() && seen->second == Value) return;
  const bool opened = !FStore;
  OpenStorage(false);
  try {
    // Only INI text is quoted, because only the profile functions strip quotes on reading.
    FStore->WriteString(Section, Ident, FUseRegistry ? Value : IniQuoted(Value));
  } catch (...) {
    if (opened) FStore.reset();
    throw;
  }
  // The unquoted value is cached, matching what a later read returns.
  FSeen[key] = Value;
  if (opened) CloseStorage();
}

void TFormPlacement::EraseSection(const std::string& Section) {
  const bool opened = !FStore;
  OpenStorage(false);
  try {
    FStore->EraseSection(Section);
  } catch (...) {
    if (opened) FStore.reset();
    throw;
  }
  // What was seen there is gone: the values written next are written.
  const std::string prefix = SeenKey(Section, "");
  for (auto it = FSeen.lower_bound(prefix); it != FSeen.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
    it = FSeen.erase(it);
  if (opened) CloseStorage();
}

// The newline keeps the section apart from the name: section AB with name C and section A with
// name BC give different keys.
std::string TFormPlacement::SeenKey(const std::string& Section, const std::string& Ident) {
  // Sections and names are found without case in both kinds of store.
  return UpperCase(Section) + '\n' + UpperCase(Ident);
}

std::string TFormPlacement::ReadString(const std::string& Ident, const std::string& Default) {
  return ReadSectionString(IniSection(), Ident, Default);
}

void TFormPlacement::WriteString(const std::string& Ident, const std::string& Value) {
  WriteSectionString(IniSection(), Ident, Value);
}

int32_t TFormPlacement::ReadInteger(const std::string& Ident, int32_t Default) {
  // Surrounding spaces are trimmed. An absent entry, or a text that is no number, gives Default.
  return StrToIntDef(Trim(ReadString(Ident, IntToStr(Default))), Default);
}

void TFormPlacement::WriteInteger(const std::string& Ident, int32_t Value) { WriteString(Ident, IntToStr(Value)); }

void TFormPlacement::AddLink(TIniLink* Link) {
  // A link already held is ignored, so each link is saved and loaded once per pass.
  if (std::find(FLinks.begin(), FLinks.end(), Link) == FLinks.end()) FLinks.push_back(Link);
}

// Removes every occurrence; a link not held leaves the list unchanged.
void TFormPlacement::RemoveLink(TIniLink* Link) { std::erase(FLinks, Link); }

// The hook is set first, then the maximised position, whose guard reads the limits, and then the
// limits are pushed to the window.
void TFormPlacement::MinMaxInfoChanged() {
  UpdateHook();
  AdjustMaximizedPosition();
  ApplySizeLimits();
}

void TFormPlacement::SetPreventResize(bool Value) {
  if (Value == FPreventResize) return;
  FPreventResize = Value;
  ApplyPreventResize();
  AdjustMaximizedPosition();
  ApplySizeLimits();
}

// The window of a shown form takes the limits at once, and again at the next
// turn: a new border makes the window anew, and its hooks come back only
// then. A form shown later asks for them when it is shown.
void TFormPlacement::ApplySizeLimits() {
  // Does nothing before the window exists, or while loading or designing.
  TCustomForm* f = Form();
  if (!f || !f->HandleAllocated() || ComponentState().Contains(csLoading) || ComponentState().Contains(csDesigning))
    return;
  f->UpdateSizeLimits();
  if (!Application) return;
  // The weak pointer watches FAlive, which dies with this storage, so a call queued just before
  // destruction returns without touching freed memory.
  Application->QueueCall([this, alive = std::weak_ptr<int>(FAlive)] {
    if (alive.expired()) return;
    if (TCustomForm* form = Form(); form && form->HandleAllocated()) form->UpdateSizeLimits();
  });
}

void TFormPlacement::UpdateHook() {
  TCustomForm* f = Form();
  // Without limits or PreventResize the hook is detached and messages pass unaltered.
  const bool want = f && !ComponentState().Contains(csDesigning) &&
                    (!FMinMaxInfo.DefaultMinMaxInfo() || FPreventResize);
  FHook->SetWinControl(want ? f : nullptr);
}

void TFormPlacement::ApplyPreventResize() {
  TCustomForm* f = Form();
  if (!f || ComponentState().Contains(csDesigning)) return;
  // Only turning the option on records whether the form had a maximise button; turning it off
  // restores the button from that record.
  if (FPreventResize) FDefMaximize = f->BorderIcons().Contains(biMaximize);
  const bool wasActive = FActive;
  // Any FormShow or FormCloseQuery that runs while the icons change finds FActive off, so it
  // neither restores nor saves.
  FActive = false;
  TBorderIcons icons = f->BorderIcons();
  // Dialog borders never get the maximise button.
  if (FPreventResize || !FDefMaximize || f->BorderStyle() == bsDialog) icons.Exclude(biMaximize);
  else icons.Include(biMaximize);
  f->SetBorderIcons(icons);
  FActive = wasActive;
  // During loading, Loaded calls UpdateHook itself.
  if (!ComponentState().Contains(csLoading)) UpdateHook();
}

void TFormPlacement::AdjustMaximizedPosition() {
  TCustomForm* f = Form();
  if (!f || !f->HandleAllocated() || ComponentState().Contains(csLoading) || FPreventResize ||
      !FMinMaxInfo.DefaultMinMaxInfo())
    return;
  // Applies only without limits and without PreventResize. A sizeable border, for example, gives a
  // maximised position of -4,-4.
  const TPoint m = FrameMetrics(f->BorderStyle());
  FMaxPos = TPoint{-m.X, -m.Y};
}

void TFormPlacement::HookedMessage(TObject*, TMessage& Msg, bool&) {
  TCustomForm* f = Form();
  if (!f) return;
  // With PreventResize, the tracking sizes are pinned to the current size, and border hit codes
  // become HTNOWHERE so no sizing drag starts. The method then returns without applying
  // MinMaxInfo.
  if (FPreventResize) {
    switch (Msg.Msg) {
      case WM_GETMINMAXINFO:
        if (f->HandleAllocated() && f->Visible() && Msg.LParam) {
          auto* mm = reinterpret_cast<TMinMaxInfoRecord*>(Msg.LParam);
          mm->MinTrackSize = TPoint{f->Width(), f->Height()};
          mm->MaxTrackSize = TPoint{f->Width(), f->Height()};
          Msg.Result = 1;
        }
        break;
      case WM_NCHITTEST:
        // HTLEFT to HTBOTTOMRIGHT covers the sides and corners of the sizing border.
        if (Msg.Result >= HTLEFT && Msg.Result <= HTBOTTOMRIGHT) Msg.Result = HTNOWHERE;
        break;
      case WM_INITMENUPOPUP:
        // The system menu: sizing and maximising are not offered (no menu of ours to pass it to).
        if (HiWord(static_cast<uintptr_t>(Msg.LParam)) != 0) Msg.Result = 1;
        break;
      default:
        break;
    }
    return;
  }
  if (Msg.Msg == WM_GETMINMAXINFO && Msg.LParam) {
    auto* mm = reinterpret_cast<TMinMaxInfoRecord*>(Msg.LParam);
    // A zero keeps the system's value. For example, MinTrackWidth 300 with the rest zero only
    // raises the minimum width.
    if (!FMinMaxInfo.DefaultMinMaxInfo()) {
      const TWinMinMaxInfo& i = FMinMaxInfo;
      if (i.MinTrackWidth()) mm->MinTrackSize.X = i.MinTrackWidth();
      if (i.MinTrackHeight()) mm->MinTrackSize.Y = i.MinTrackHeight();
      if (i.MaxTrackWidth()) mm->MaxTrackSize.X = i.MaxTrackWidth();
      if (i.MaxTrackHeight()) mm->MaxTrackSize.Y = i.MaxTrackHeight();
      if (i.MaxSizeWidth()) mm->MaxSize.X = i.MaxSizeWidth();
      if (i.MaxSizeHeight()) mm->MaxSize.Y = i.MaxSizeHeight();
      if (i.MaxPosLeft()) mm->MaxPosition.X = i.MaxPosLeft();
      if (i.MaxPosTop()) mm->MaxPosition.Y = i.MaxPosTop();
    } else {
      mm->MaxPosition = TPoint{0, 0};
    }
    Msg.Result = 1;
  }
}

// ---- form events ----

void TFormPlacement::Loaded() {
  // Captured before the base call, which clears csLoading. Events are hooked only when the
  // component really came through loading.
  const bool wasLoading = ComponentState().Contains(csLoading);
  TComponent::Loaded();
  if (ComponentState().Contains(csDesigning)) return;
  if (wasLoading) HookFormEvents();
  UpdateHook();
}

void TFormPlacement::HookFormEvents() {
  TCustomForm* f = Form();
  // FEventsHooked prevents chaining twice, which would make the handlers call themselves.
  if (!f || FEventsHooked) return;
  FEventsHooked = true;
  // The previous handlers are kept and called from ours, so the form's own code still runs.
  FSaveFormShow = f->OnShow;
  FSaveFormCloseQuery = f->OnCloseQuery;
  FSaveFormDestroy = f->OnDestroy;
  f->OnShow = [this](TObject* S) { FormShow(S); };
  f->OnCloseQuery = [this](TObject* S, bool& C) { FormCloseQuery(S, C); };
  f->OnDestroy = [this](TObject* S) { FormDestroy(S); };
  FDefMaximize = f->BorderIcons().Contains(biMaximize);
  if (FPreventResize) ApplyPreventResize();
}

void TFormPlacement::UnhookFormEvents() {
  TCustomForm* f = Form();
  if (!f || !FEventsHooked) return;
  FEventsHooked = false;
  f->OnShow = FSaveFormShow;
  f->OnCloseQuery = FSaveFormCloseQuery;
  f->OnDestroy = FSaveFormDestroy;
}

void TFormPlacement::FormShow(TObject* Sender) {
  // Restores before the form's own OnShow, so that handler sees the restored bounds. A failure is
  // reported through the application and does not stop the show.
  if (FActive) {
    try {
      RestoreFormPlacement();
    } catch (...) {
      if (Application) Application->HandleException(this);
    }
  }
  if (FSaveFormShow) FSaveFormShow(Sender);
}

void TFormPlacement::FormCloseQuery(TObject* Sender, bool& CanClose) {
  // The form's handler decides first, and only a close it allows is saved. That sets FSaved, so
  // FormDestroy later skips saving.
  if (FSaveFormCloseQuery) FSaveFormCloseQuery(Sender, CanClose);
  if (CanClose && FActive && Form() && Form()->HandleAllocated()) {
    try {
      SaveFormPlacement();
    } catch (...) {
      if (Application) Application->HandleException(this);
    }
  }
}

void TFormPlacement::FormDestroy(TObject* Sender) {
  // Saves only when nothing was saved since the last restore, e.g. a form freed without closing.
  // FDestroying keeps the cached section and makes StorePlacement write Visible as 1.
  if (FActive && !FSaved) {
    FDestroying = true;
    try {
      SaveFormPlacement();
    } catch (...) {
      if (Application) Application->HandleException(this);
    }
    FDestroying = false;
  }
  if (FSaveFormDestroy) FSaveFormDestroy(Sender);
}

// ---- save and restore ----

void TFormPlacement::DoSave() {
  if (OnSavePlacement) OnSavePlacement(this);
}

void TFormPlacement::DoRestore() {
  if (OnRestorePlacement) OnRestorePlacement(this);
}

void TFormPlacement::SaveFormPlacement() {
  // A form whose settings were never read must not overwrite them.
  if (!FRestored && FActive) return;
  // One store stays open for the whole save, so every write goes to the same object and is flushed
  // once. On failure it is dropped unflushed and the exception passes on.
  OpenStorage(false);
  try {
    WriteInteger("FormVersion", FVersion);
    StorePlacement();
    DoSave();
    FSaved = true;
  } catch (...) {
    FStore.reset();
    throw;
  }
  CloseStorage();
}

void TFormPlacement::RestoreFormPlacement() {
  // Cleared so that destroying the form later saves again.
  FSaved = false;
  // What was stored is in screen pixels: the designed form is scaled to the
  // desktop font before, never after, so that it is not scaled twice.
  if (TCustomForm* f = HostForm()) f->ScaleToDesktopFont();
  OpenStorage(true);
  try {
    // An absent version reads as 0. With FVersion 2, a store saved at version 1 is skipped until
    // the next save writes 2.
    if (ReadInteger("FormVersion", 0) >= FVersion) {
      LoadPlacement();
      FRestored = true;
      DoRestore();
      if (FOptions.Contains(fpActiveControl)) {
        if (TCustomForm* f = Form()) {
          const std::string name = ReadString("ActiveControl", "");
          auto* c = dynamic_cast<TWinControl*>(name.empty() ? nullptr : f->FindComponent(name));
          if (c && c->CanFocus()) f->SetActiveControl(c);
        }
      }
    }
    // Set even when the version is too old, so the next save may replace the older layout.
    FRestored = true;
  } catch (...) {
    FStore.reset();
    // Also set on failure, so the form still saves when it closes.
    FRestored = true;
    throw;
  }
  CloseStorage();
  AdjustMaximizedPosition();
}

void TFormPlacement::StorePlacement() {
  if (TCustomForm* f = Form()) {
    if (FOptions.Contains(fpState) || FOptions.Contains(fpPosition)) {
      WritePlacement();
      // 1 when saved during destruction, 0 when saved on closing.
      WriteString("Visible", FDestroying ? "1" : "0");
    }
    if (FOptions.Contains(fpActiveControl) && f->ActiveControl()) WriteString("ActiveControl", f->ActiveControl()->Name());
  }
  // Iterates over a copy, so a link that leaves its storage inside its handler does not disturb
  // the loop.
  for (TIniLink* l : std::vector<TIniLink*>(FLinks)) l->SaveToStorage();
}

void TFormPlacement::LoadPlacement() {
  if (Form()) ReadPlacement(FOptions.Contains(fpPosition), FOptions.Contains(fpState));
  for (TIniLink* l : std::vector<TIniLink*>(FLinks)) l->LoadFromStorage();
}

// Needs a form; every caller has one.
TWindowPlacement TFormPlacement::CurrentPlacement() const {
  TCustomForm* f = Form();
  TWindowPlacement p;
  p.MinPosition = FMinPos;
  p.MaxPosition = FMaxPos;
  // Maximised or minimised, the form is stored with the bounds it comes back to.
  p.NormalPosition = f->NormalBoundsRect();
  if (!f->Visible()) p.ShowCmd = SW_HIDE;
  else if (f->WindowState() == wsMinimized) p.ShowCmd = SW_SHOWMINIMIZED;
  else if (f->WindowState() == wsMaximized) p.ShowCmd = SW_SHOWMAXIMIZED;
  else p.ShowCmd = SW_SHOWNORMAL;
  return p;
}

void TFormPlacement::ApplyPlacement(const TWindowPlacement& P) {
  // Kept for CurrentPlacement at the next save; only the normal bounds reach the window.
  FMinPos = P.MinPosition;
  FMaxPos = P.MaxPosition;
  // A placement saved on a screen that is gone comes back onto one that is there.
  Form()->SetBoundsRect(BringOntoMonitor(P.NormalPosition));
}

void TFormPlacement::WritePlacement() {
  TCustomForm* f = Form();
  TWindowPlacement p = CurrentPlacement();
  if (f->FormStyle() == fsMDIChild && f->WindowState() == wsMinimized) p.Flags |= WPF_SETMINPOSITION;
  if (Application && Application->MainForm() == f && f->WindowState() == wsMinimized) p.ShowCmd = SW_SHOWMINIMIZED;
  WriteInteger("Flags", static_cast<int32_t>(p.Flags));
  WriteInteger("ShowCmd", p.ShowCmd);
  // Stored so that ReadPlacement can refuse positions made at another resolution or font scale.
  WriteInteger("PixelsPerInch", Screen->PixelsPerInch());
  WriteInteger(kFontScaleIdent, FontScalePercent(f));
  const std::string minMax = PosText(p.MinPosition.X, p.MinPosition.Y, p.MaxPosition.X, p.MaxPosition.Y);
  const std::string norm = PosText(p.NormalPosition.Left, p.NormalPosition.Top, p.NormalPosition.Right,
                                   p.NormalPosition.Bottom);
  const std::string suffix = ScreenSuffix();
  // Written under both the resolution-tagged name and the plain name. A read prefers the exact
  // screen and falls back to the last position from any screen.
  WriteString("MinMaxPos" + suffix, minMax);
  WriteString("MinMaxPos", minMax);
  WriteString("NormPos" + suffix, norm);
  WriteString("NormPos", norm);
}

void TFormPlacement::ReadPlacement(bool RestorePosition, bool RestoreState) {
  if (!RestorePosition && !RestoreState) return;
  TCustomForm* f = Form();
  TWindowPlacement p = CurrentPlacement();
  if (RestorePosition) {
    p.Flags = static_cast<uint32_t>(ReadInteger("Flags", static_cast<int32_t>(p.Flags)));
    const std::string suffix = ScreenSuffix();
    std::string minMax = ReadString("MinMaxPos" + suffix, "");
    if (minMax.empty()) minMax = ReadString("MinMaxPos", "");
    std::string norm = ReadString("NormPos" + suffix, "");
    if (norm.empty()) norm = ReadString("NormPos", "");
    const int32_t ppi = ReadInteger("PixelsPerInch", Screen->PixelsPerInch());
    // Reads word N; a missing or non-numeric word gives Def, and the result is clamped to plus or
    // minus kFarthestPlace.
    auto word = [](const std::string& S, int32_t N, int32_t Def) {
      return std::clamp(StrToIntDef(GetWord(N, S, WordDelims), Def), -kFarthestPlace, kFarthestPlace);
    };
    const bool sameScale = ReadInteger(kFontScaleIdent, 100) == FontScalePercent(f);
    // Stored positions are applied only when some exist and both the pixel density and the font
    // scale match; otherwise the form keeps its own bounds.
    if ((!minMax.empty() || !norm.empty()) && ppi == Screen->PixelsPerInch() && sameScale) {
      p.MinPosition = TPoint{word(minMax, 1, 0), word(minMax, 2, 0)};
      p.MaxPosition = TPoint{word(minMax, 3, 0), word(minMax, 4, 0)};
      TRect& n = p.NormalPosition;
      n = Rect(word(norm, 1, f->Left()), word(norm, 2, f->Top()), word(norm, 3, f->Left() + f->Width()),
               word(norm, 4, f->Top() + f->Height()));
      // A fixed-size border keeps the stored corner but the form's current size. For example,
      // stored 10,20,500,400 on a 300 by 200 dialog gives 10,20,310,220.
      if (f->BorderStyle() != bsSizeable && f->BorderStyle() != bsSizeToolWin)
        n = Bounds(n.Left, n.Top, f->Width(), f->Height());
      // An empty or inverted rectangle is not applied.
      if (n.Left < n.Right) {
        // A centring position would move the form again on showing, so it becomes poDesigned.
        if (f->Position() == poScreenCenter || f->Position() == poDesktopCenter) f->SetPosition(poDesigned);
        ApplyPlacement(p);
      }
    }
  }
  if (RestoreState) {
    // The form counts as main when there is no application or no main form yet.
    const bool isMain = !Application || !Application->MainForm() || Application->MainForm() == f;
    TWindowState state = wsNormal;
    // The default when nothing is stored: a main MDI form, or a default-positioned normal form,
    // opens maximised. ShowCmd 0 keeps that default.
    if (isMain && (f->FormStyle() == fsMDIForm || (f->FormStyle() == fsNormal && f->Position() == poDefault)))
      state = wsMaximized;
    switch (ReadInteger("ShowCmd", 0)) {
      case SW_SHOWNORMAL:
      case SW_SHOW:
      case SW_RESTORE: state = wsNormal; break;
      case SW_SHOWMINIMIZED:
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE: state = wsMinimized; break;
      case SW_SHOWMAXIMIZED: state = wsMaximized; break;
      default: break;
    }
    // A minimised main form is shown normal and the application is minimised instead; the method
    // returns before Update.
    if (state == wsMinimized && isMain) {
      f->SetWindowState(wsNormal);
      if (Application) Application->Minimize();
      return;
    }
    f->SetWindowState(state);
  }
  f->Update();
}

const TPropertyTable& TFormPlacement::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<TFormPlacement>(TComponent::PropertyTable(), [](auto& p) {
    p.Bool("Active", &TFormPlacement::Active, &TFormPlacement::SetActive);
    p.String("IniFileName", &TFormPlacement::IniFileName, &TFormPlacement::SetIniFileName);
    p.String("IniSection", &TFormPlacement::IniSectionValue, &TFormPlacement::SetIniSection);
    p.Object("MinMaxInfo", [](const TFormPlacement& o) { return const_cast<TFormPlacement&>(o).MinMaxInfo(); },
             &TFormPlacement::SetMinMaxInfo);
    p.Set("Options", &TFormPlacement::Options, &TFormPlacement::SetOptions,
          {"fpState", "fpPosition", "fpActiveControl"});
    p.Bool("PreventResize", &TFormPlacement::PreventResize, &TFormPlacement::SetPreventResize);
    p.Enum("RegistryRoot", &TFormPlacement::RegistryRoot, &TFormPlacement::SetRegistryRoot,
           {"prCurrentUser", "prLocalMachine", "prCurrentConfig", "prClassesRoot", "prUsers", "prDynData"});
    p.Bool("UseRegistry", &TFormPlacement::UseRegistry, &TFormPlacement::SetUseRegistry);
    p.Integer("Version", &TFormPlacement::Version, &TFormPlacement::SetVersion);
    p.Method("OnSavePlacement").Method("OnRestorePlacement");
  });
  return table;
}

// ---- grids ----

void SaveGridColumnWidths(const TColumnWidths& Grid, TCustomIniFile& Store, const std::string& Section) {
  // One entry per column: Item0, Item1 and so on.
  for (int32_t i = 0; i < Grid.ColCount(); ++i) Store.WriteInteger(Section, "Item" + IntToStr(i), Grid.ColWidth(i));
}

void RestoreGridColumnWidths(TColumnWidths& Grid, TCustomIniFile& Store, const std::string& Section) {
  // The current width is the default, so a column with no stored entry keeps its width and stored
  // entries beyond ColCount are ignored.
  for (int32_t i = 0; i < Grid.ColCount(); ++i)
    Grid.SetColWidth(i, Store.ReadInteger(Section, "Item" + IntToStr(i), Grid.ColWidth(i)));
}

}  // namespace kv
