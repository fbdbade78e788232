/*
 * Wraps the SANE scanner library, loaded at run time, in a counted session and a per-device
 * handle. TScanSession calls sane_init when the first ready session is made and sane_exit when the
 * last one goes, and a TScanDevice opens only on a ready session. The device caches option
 * descriptors by name in LoadOptions, reads and writes values through sane_control_option, and
 * reloads that cache whenever SANE reports that a change altered other options. A scan runs Start,
 * then Parameters and Read until end of frame. CancelScan and AwaitReadersEnd time the backend's
 * reader threads by watching /proc/self/task.
 */
#include "platform/devices/sane_scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/shared_library.h"

namespace kv {

namespace {

// Number of ready sessions; SANE stays initialised while it is above zero. It has no lock, and the
// header states that sessions are used from one thread only.
int GSessions = 0;

// Ids of the process's threads, read from the numeric entries of /proc/self/task. They are sorted
// ascending because Start takes a set_difference and AwaitReadersEnd a binary_search of them. The
// entries "." and ".." are skipped, and a directory that cannot be opened yields an empty list.
std::vector<int> ThreadIds() {
  std::vector<int> ids;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ids.push_back(std::atoi(e->d_name));
    ::closedir(d);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A thread's name (its comm file); a new thread has its maker's until it names itself.
std::string ThreadName(const std::string& CommFile) {
  // Empty when the file cannot be opened or read, as for a thread that has already ended. Any
  // trailing newline stays in the name, and names are only compared with each other.
  std::string name;
  if (std::FILE* f = std::fopen(CommFile.c_str(), "r")) {
    char buf[32] = {};
    if (std::fgets(buf, sizeof buf, f)) name = buf;
    std::fclose(f);
  }
  return name;
}

// The scanner library and its backends' libraries are opened with the first
// session, not when the program starts.
#define KV_SANE_FUNCTIONS(X) \
  X(sane_init) X(sane_exit) X(sane_get_devices) X(sane_open) X(sane_close) X(sane_control_option) \
  X(sane_get_option_descriptor) X(sane_start) X(sane_set_io_mode) X(sane_get_parameters) X(sane_read) X(sane_cancel)

// TSane exposes each listed function by name, plus the Ready flag that a session checks before it
// makes any call.
KV_LIBRARY_TABLE(TSane, KV_SANE_FUNCTIONS, "libsane.so.1");

// Never closed: SANE's backends may keep threads or handles to the end.
// Its functions are called only within a session, which checked Ready.
const TSane& Sane() {
  static const TSane* s = new TSane;
  return *s;
}

// The header stores handles as void*; H casts one back to SANE_Handle for each call.
SANE_Handle H(void* P) { return static_cast<SANE_Handle>(P); }

// SANE_TYPE_FIXED words are 16.16 fixed point, so SANE_UNFIX turns 0x00018000 into 1.5. Every
// other type is taken as a plain integer.
double FromWord(SANE_Value_Type T, SANE_Word W) {
  return T == SANE_TYPE_FIXED ? SANE_UNFIX(W) : double(W);
}

SANE_Word ToWord(SANE_Value_Type T, double V) {
  if (T == SANE_TYPE_FIXED) {
    // SANE_FIX of a value beyond +-32767 overflows its 32-bit word.
    V = std::fmax(-32767.0, std::fmin(32767.0, V));
    return SANE_FIX(V);
  }
  // Integers are rounded to the nearest value and clamped to the signed 32-bit range before the
  // cast, so 3e10 becomes 2147483647 instead of an out-of-range conversion.
  V = std::fmax(-2147483647.0, std::fmin(2147483647.0, std::nearbyint(V)));
  return SANE_Word(V);
}

}  // namespace

// SANE's own texts follow the installed locales; these do not.
std::string ScanStatusText(TScanStatus Status) {
  // A code outside the listed ones falls to default: 42 gives "Scannerfehler 42".
  switch (SANE_Status(Status)) {
    case SANE_STATUS_GOOD: return "Erfolg";
    case SANE_STATUS_UNSUPPORTED: return "Vorgang wird nicht unterstützt";
    case SANE_STATUS_CANCELLED: return "Vorgang wurde abgebrochen";
    case SANE_STATUS_DEVICE_BUSY: return "Gerät ist belegt";
    case SANE_STATUS_INVAL: return "Ungültige Angabe";
    case SANE_STATUS_EOF: return "Keine weiteren Daten";
    case SANE_STATUS_JAMMED: return "Papierstau im Einzug";
    case SANE_STATUS_NO_DOCS: return "Kein Dokument im Einzug";
    case SANE_STATUS_COVER_OPEN: return "Die Abdeckung des Scanners ist offen";
    case SANE_STATUS_IO_ERROR: return "Ein-/Ausgabefehler beim Scanner";
    case SANE_STATUS_NO_MEM: return kOutOfMemoryText;
    case SANE_STATUS_ACCESS_DENIED: return "Zugriff verweigert";
    default: return "Scannerfehler " + std::to_string(int(Status));
  }
}

TScanSession::TScanSession() {
  // Without the library the session stays not ready, and Devices and TScanDevice then report
  // SANE_STATUS_INVAL.
  if (!Sane().Ready) return;
  if (GSessions == 0) {
    SANE_Int version = 0;
    // A failed sane_init leaves GSessions at 0 and FReady false, so the next session tries again
    // and this one's destructor calls no sane_exit.
    if (Sane().sane_init(&version, nullptr) != SANE_STATUS_GOOD) return;
  }
  ++GSessions;
  FReady = true;
}

TScanSession::~TScanSession() {
  if (!FReady) return;
  // Only ready sessions were counted, so only they decrement, and the last one shuts SANE down.
  if (--GSessions == 0) Sane().sane_exit();
}

std::vector<TScanDeviceInfo> TScanSession::Devices(TScanStatus* Status) const {
  std::vector<TScanDeviceInfo> r;
  if (!FReady) {
    if (Status) *Status = SANE_STATUS_INVAL;
    return r;
  }
  const SANE_Device** list = nullptr;
  // SANE_TRUE restricts the list to local devices. SANE keeps the list valid only until the next
  // sane_get_devices or sane_exit, so its strings are copied below.
  const SANE_Status s = Sane().sane_get_devices(&list, SANE_TRUE);
  if (Status) *Status = s;
  if (s != SANE_STATUS_GOOD || !list) return r;
  // SANE may leave vendor, model or type null; these become empty strings.
  auto str = [](const char* p) { return p ? std::string(p) : std::string(); };
  for (int i = 0; list[i]; ++i)
    r.push_back({str(list[i]->name), str(list[i]->vendor), str(list[i]->model), str(list[i]->type)});
  return r;
}

TScanDevice::TScanDevice(const TScanSession& Session, const std::string& Name) {
  if (!Session.Ready()) {
    FOpenStatus = SANE_STATUS_INVAL;
    return;
  }
  SANE_Handle h = nullptr;
  // On failure FHandle stays null, so Opened() is false and OpenStatus() gives SANE's reason.
  FOpenStatus = Sane().sane_open(Name.c_str(), &h);
  if (FOpenStatus != SANE_STATUS_GOOD) return;
  FHandle = h;
  LoadOptions();
}

TScanDevice::~TScanDevice() {
  if (FHandle) {
    // A running scan is cancelled, including its settling wait, before the handle is closed.
    CancelScan();
    Sane().sane_close(H(FHandle));
  }
}

void TScanDevice::LoadOptions() {
  FOptions.clear();
  SANE_Int count = 0;
  // Option 0 holds the option count, and that count includes option 0 itself. Real options
  // therefore run from 1 to count - 1, and a device with no readable count keeps an empty list.
  if (Sane().sane_control_option(H(FHandle), 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
    return;
  // The loop stops at 9999 whatever count says.
  for (SANE_Int i = 1; i < count && i < 10000; ++i) {
    const SANE_Option_Descriptor* d = Sane().sane_get_option_descriptor(H(FHandle), i);
    if (!d) continue;
    TScanOption o;
    o.Index = i;
    o.Name = d->name ? d->name : "";
    o.Title = d->title ? d->title : "";
    switch (d->type) {
      case SANE_TYPE_BOOL: o.Type = sotBool; break;
      case SANE_TYPE_INT: o.Type = sotInt; break;
      case SANE_TYPE_FIXED: o.Type = sotFixed; break;
      case SANE_TYPE_STRING: o.Type = sotString; break;
      case SANE_TYPE_BUTTON: o.Type = sotButton; break;
      // Groups and any unknown type become sotGroup, which the dialog's Shown filter never
      // accepts.
      default: o.Type = sotGroup; break;
    }
    o.Unit = d->unit;
    o.Size = d->size;
    o.Active = SANE_OPTION_IS_ACTIVE(d->cap);
    o.Settable = SANE_OPTION_IS_SETTABLE(d->cap);
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
      o.Constraint = scRange;
      // Range bounds are decoded with the option's own type: a fixed range whose max word is
      // 0x00D80000 gives Max 216.0.
      o.Min = FromWord(d->type, d->constraint.range->min);
      o.Max = FromWord(d->type, d->constraint.range->max);
      o.Quant = FromWord(d->type, d->constraint.range->quant);
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
      o.Constraint = scWordList;
      // word_list[0] is the number of words that follow, so {3, a, b, c} yields three entries,
      // capped at 9999.
      const SANE_Word n = d->constraint.word_list[0];
      for (SANE_Word k = 1; k <= n && k < 10000; ++k)
        o.Words.push_back(FromWord(d->type, d->constraint.word_list[k]));
    } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list) {
      o.Constraint = scStringList;
      // The string list ends at a null pointer.
      for (int k = 0; d->constraint.string_list[k] && k < 10000; ++k)
        o.Strings.emplace_back(d->constraint.string_list[k]);
    }
    // Only named options are kept, because Option() finds options by name; Index keeps SANE's own
    // number for the calls.
    if (!o.Name.empty()) FOptions.push_back(std::move(o));
  }
}

const TScanOption* TScanDevice::Option(const std::string& Name) const {
  // Linear search by name. The pointer points into FOptions and goes stale at the next
  // LoadOptions, which any SetNumber or SetString may trigger.
  for (const TScanOption& o : FOptions)
    if (o.Name == Name) return &o;
  return nullptr;
}

bool TScanDevice::GetNumber(const std::string& Name, double& Value) const {
  const TScanOption* o = Option(Name);
  // Inactive options have no value to read, so they give false, as do strings and buttons.
  if (!FHandle || !o || !o->Active || (o->Type != sotInt && o->Type != sotFixed && o->Type != sotBool))
    return false;
  // Array options (size > one word) give their first element.
  std::vector<SANE_Word> buf(size_t(std::max<int32_t>(1, o->Size / int32_t(sizeof(SANE_Word)))));
  // The buffer covers the whole option because SANE writes Size bytes: Size 1024 gets 256 words,
  // and a Size under 4 still gets one.
  if (Sane().sane_control_option(H(FHandle), o->Index, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
    return false;
  // Bools decode as integers, giving 0 or 1.
  Value = FromWord(o->Type == sotFixed ? SANE_TYPE_FIXED : SANE_TYPE_INT, buf[0]);
  return true;
}

TScanStatus TScanDevice::SetNumber(const std::string& Name, double Value) {
  const TScanOption* o = Option(Name);
  // An unknown, inactive or read-only option gives UNSUPPORTED, while a known option of the wrong
  // type gives INVAL.
  if (!FHandle || !o || !o->Settable || !o->Active) return SANE_STATUS_UNSUPPORTED;
  if (o->Type != sotInt && o->Type != sotFixed && o->Type != sotBool) return SANE_STATUS_INVAL;
  const SANE_Value_Type t = o->Type == sotFixed ? SANE_TYPE_FIXED : SANE_TYPE_INT;
  // Every element of an array option gets the same word. A bool is first reduced to 0 or 1, so 0.4
  // sets it true.
  std::vector<SANE_Word> buf(size_t(std::max<int32_t>(1, o->Size / int32_t(sizeof(SANE_Word)))),
                             ToWord(t, o->Type == sotBool ? (Value != 0 ? 1 : 0) : Value));
  SANE_Int info = 0;
  const SANE_Status s = Sane().sane_control_option(H(FHandle), o->Index, SANE_ACTION_SET_VALUE, buf.data(), &info);
  // A reload replaces FOptions, so any TScanOption pointer a caller held, o included, is stale
  // afterwards.
  if (s == SANE_STATUS_GOOD && (info & SANE_INFO_RELOAD_OPTIONS)) LoadOptions();
  return s;
}

bool TScanDevice::GetString(const std::string& Name, std::string& Value) const {
  const TScanOption* o = Option(Name);
  // Size counts the terminating NUL, and sizes over 1 MiB are refused before anything is
  // allocated.
  if (!FHandle || !o || !o->Active || o->Type != sotString || o->Size <= 0 || o->Size > (1 << 20)) return false;
  // The extra zero byte keeps the text terminated even if the backend fills all Size bytes.
  std::vector<char> buf(size_t(o->Size) + 1, '\0');
  if (Sane().sane_control_option(H(FHandle), o->Index, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD)
    return false;
  Value.assign(buf.data(), strnlen(buf.data(), size_t(o->Size)));
  return true;
}

TScanStatus TScanDevice::SetString(const std::string& Name, const std::string& Value) {
  const TScanOption* o = Option(Name);
  if (!FHandle || !o || !o->Settable || !o->Active) return SANE_STATUS_UNSUPPORTED;
  // Size includes the terminator. With Size 8, "abcdefg" fits and "abcdefgh" gives INVAL.
  if (o->Type != sotString || o->Size <= 0 || Value.size() >= size_t(o->Size)) return SANE_STATUS_INVAL;
  // The buffer is zero-filled, so everything after the value, including the terminator, is zero.
  std::vector<char> buf(size_t(o->Size), '\0');
  std::memcpy(buf.data(), Value.data(), Value.size());
  SANE_Int info = 0;
  const SANE_Status s = Sane().sane_control_option(H(FHandle), o->Index, SANE_ACTION_SET_VALUE, buf.data(), &info);
  if (s == SANE_STATUS_GOOD && (info & SANE_INFO_RELOAD_OPTIONS)) LoadOptions();
  return s;
}

TScanStatus TScanDevice::Start() {
  if (!FHandle) return SANE_STATUS_INVAL;
  // Thread ids before and after sane_start: ids present only afterwards are threads the start
  // created, and the backend's reader is among them.
  const std::vector<int> before = ThreadIds();
  const SANE_Status s = Sane().sane_start(H(FHandle));
  const std::vector<int> after = ThreadIds();
  FReaders.clear();
  // set_difference needs both lists sorted, which ThreadIds guarantees.
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(FReaders));
  // Only the backend's: threads of the program's own that started meanwhile
  // bear names of their own and may live on.
  const std::string caller = ThreadName("/proc/thread-self/comm");
  std::erase_if(FReaders,
                [&](int Id) { return ThreadName("/proc/self/task/" + std::to_string(Id) + "/comm") != caller; });
  // Reset for each start; while FFrameBytes is -1, Read never waits for readers.
  FFrameBytes = -1;
  FFrameRead = 0;
  SANE_Parameters p{};
  // A frame of unknown length reports lines -1 and leaves FFrameBytes at -1. For example, 100
  // lines of 300 bytes give 30000.
  if (s == SANE_STATUS_GOOD && Sane().sane_get_parameters(H(FHandle), &p) == SANE_STATUS_GOOD && p.lines > 0 &&
      p.bytes_per_line > 0)
    FFrameBytes = int64_t(p.lines) * p.bytes_per_line;
  // Blocking reads: our loops must never spin on "no data yet".
  if (s == SANE_STATUS_GOOD) Sane().sane_set_io_mode(H(FHandle), SANE_FALSE);
  FScanning = true;  // a failed start may have started a reader too
  // CancelScan measures its settling time from here.
  FStarted = std::chrono::steady_clock::now();
  return s;
}

void TScanDevice::AwaitReadersEnd() {
  // Polls every millisecond for at most about one second, dropping each reader that has left
  // /proc.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!FReaders.empty() && std::chrono::steady_clock::now() < until) {
    const std::vector<int> now = ThreadIds();
    std::erase_if(FReaders, [&](int Id) { return !std::binary_search(now.begin(), now.end(), Id); });
    if (!FReaders.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Cleared either way, so further reads of the same frame call this without waiting.
  FReaders.clear();
}

TScanStatus TScanDevice::Parameters(TScanParameters& P) const {
  if (!FHandle) return SANE_STATUS_INVAL;
  SANE_Parameters p{};
  const SANE_Status s = Sane().sane_get_parameters(H(FHandle), &p);
  if (s != SANE_STATUS_GOOD) return s;
  // Only the five standard frame formats map to a TScanFrame; any other gives UNSUPPORTED and
  // leaves P unchanged.
  switch (p.format) {
    case SANE_FRAME_RGB: P.Format = sfRGB; break;
    case SANE_FRAME_RED: P.Format = sfRed; break;
    case SANE_FRAME_GREEN: P.Format = sfGreen; break;
    case SANE_FRAME_BLUE: P.Format = sfBlue; break;
    case SANE_FRAME_GRAY: P.Format = sfGray; break;
    default: return SANE_STATUS_UNSUPPORTED;
  }
  P.LastFrame = p.last_frame != 0;
  P.BytesPerLine = p.bytes_per_line;
  P.PixelsPerLine = p.pixels_per_line;
  P.Lines = p.lines;
  P.Depth = p.depth;
  return SANE_STATUS_GOOD;
}

TScanStatus TScanDevice::Read(uint8_t* Buffer, int32_t Max, int32_t& Got) {
  Got = 0;
  if (!FHandle || Max <= 0) return SANE_STATUS_INVAL;
  // Once all announced bytes are in, the next read (the one expected to return EOF) first waits
  // for the readers. With 30000 bytes read in chunks of 8192, reads 1 to 4 bring 8192, 8192, 8192
  // and 5424 bytes, and read 5 waits.
  if (FFrameBytes > 0 && FFrameRead >= FFrameBytes) AwaitReadersEnd();
  SANE_Int n = 0;
  const SANE_Status s = Sane().sane_read(H(FHandle), Buffer, Max, &n);
  // Got stays 0 unless the status is GOOD and n lies within 1..Max, so an out-of-range count from
  // a backend never reaches the caller or FFrameRead.
  Got = (s == SANE_STATUS_GOOD && n > 0 && n <= Max) ? n : 0;
  FFrameRead += Got;
  // The device has ended its reader with the frame: a cancel now needs no settling.
  if (s == SANE_STATUS_EOF) FScanning = false;
  return s;
}

void TScanDevice::Cancel() { CancelScan(); }

void TScanDevice::CancelScan() {
  if (!FHandle) return;
  // Only a scan still marked running waits, until 100 ms after Start. A cancel 30 ms after the
  // start sleeps 70 ms; one at 150 ms does not sleep.
  if (FScanning) {
    constexpr auto kSettle = std::chrono::milliseconds(100);
    const auto since = std::chrono::steady_clock::now() - FStarted;
    if (since < kSettle) std::this_thread::sleep_for(kSettle - since);
    FScanning = false;
  }
  Sane().sane_cancel(H(FHandle));
}

}  // namespace kv
