/*
 * Turns message text into forms SMTP can carry: addresses in angle brackets, date and boundary
 * strings, dot-stuffed lines, quoted-printable body lines, base64 data and encoded-word header
 * fields. PrepareSmtpText decides whether a body can go as it is or must be quoted-printable, and
 * converts UTF-8 to Latin-1 when the declared charset asks for it. TSmtpMessageSource is a queue
 * of segments, each either ready lines or an attachment file. Open opens every file up front, and
 * NextLine then walks the segments in order, handing out the stored lines and base64 lines read
 * from the files on demand.
 */
#include "net/smtp_message.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "net/reply_lines.h"
#include "platform/rtl/regular_file.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/utf8.h"
#include "platform/rtl/sys_error.h"

namespace kv {

namespace {

constexpr size_t kMaxTextLine = 998;   // RFC 5322 limit without CR LF
constexpr size_t kQpLine = 76;         // RFC 2045 limit of an encoded line
constexpr size_t kBase64Group = 45;    // bytes per 60-character line
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A line counts as plain only if it is 7-bit and holds no CR, LF or NUL; IsAscii below checks only
// the eighth bit.
bool IsAsciiLine(std::string_view Line) {
  for (char c : Line)
    if (uint8_t(c) >= 0x80 || c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

bool IsAscii(std::string_view S) {
  for (char c : S)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}

// Strictly valid UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view S) {
  // Each lead byte gives the number n of continuation bytes and its own payload bits. The decoded
  // value must be at least kMin[n], so a two-byte form of a value below 0x80 is refused, and it
  // must be neither a surrogate nor beyond U+10FFFF.
  for (size_t i = 0; i < S.size();) {
    const uint8_t c = uint8_t(S[i]);
    size_t n;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut short by the end of the string is refused.
    if (i + n >= S.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const uint8_t d = uint8_t(S[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// Only names for ISO-8859-1 match; case and surrounding blanks are ignored.
bool IsLatin1Name(std::string_view CharSet) {
  const std::string c = LowerCase(Trim(CharSet));
  return c == "iso-8859-1" || c == "iso8859-1" || c == "iso_8859-1" || c == "latin1" || c == "latin-1" ||
         c == "l1" || c == "iso-ir-100" || c == "cp819" || c == "ibm819";
}

// Latin-1 bytes of valid UTF-8 text; false when a character lies beyond U+00FF.
bool Utf8ToLatin1(std::string_view S, std::string& Out) {
  // Expects valid UTF-8. U+00E9, two bytes in UTF-8, becomes the single byte E9, while U+20AC
  // makes the whole conversion fail.
  Out.clear();
  for (size_t i = 0; i < S.size();) {
    const char32_t c = utf8::Next(S, i);
    if (c > 0xFF) return false;
    Out += char(uint8_t(c));
  }
  return true;
}

void AppendBase64(std::string& Out, const uint8_t* Data, size_t Count) {
  // Three input bytes make four characters; a final group of one byte gives two characters plus
  // "==", and a final group of two bytes gives three characters plus "=".
  for (size_t i = 0; i < Count; i += 3) {
    const uint32_t b0 = Data[i];
    const uint32_t b1 = i + 1 < Count ? Data[i + 1] : 0;
    const uint32_t b2 = i + 2 < Count ? Data[i + 2] : 0;
    const uint32_t v = b0 << 16 | b1 << 8 | b2;
    Out += kBase64[v >> 18];
    Out += kBase64[(v >> 12) & 63];
    Out += i + 1 < Count ? kBase64[(v >> 6) & 63] : '=';
    Out += i + 2 < Count ? kBase64[v & 63] : '=';
  }
}

}  // namespace

// Only a line break is refused. Surrounding blanks are trimmed, a name that already contains both
// < and > is returned unchanged, and any other name is wrapped, so x becomes <x>.
std::string SmtpAddressArg(std::string_view Name) {
  if (HasLineBreak(Name)) throw SmtpException("Line break in mail address refused");
  const std::string name = Trim(Name);
  if (name.find('<') != std::string::npos && name.find('>') != std::string::npos) return name;
  return "<" + name + ">";
}

std::string SmtpDateText(const std::tm& Local, int32_t UtcOffsetMinutes) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int32_t off = UtcOffsetMinutes < 0 ? -UtcOffsetMinutes : UtcOffsetMinutes;
  char buf[64];
  // The weekday and month indexes are wrapped into range, so an out-of-range tm field cannot index
  // past the tables. The offset is written as sign, hours and minutes, so -330 minutes gives
  // -0530.
  std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d %c%02d%02d", kDays[(Local.tm_wday % 7 + 7) % 7],
                Local.tm_mday, kMonths[(Local.tm_mon % 12 + 12) % 12], Local.tm_year + 1900, Local.tm_hour,
                Local.tm_min, Local.tm_sec, UtcOffsetMinutes < 0 ? '-' : '+', int(off / 60), int(off % 60));
  return buf;
}

std::string SmtpDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // An empty string is returned when the local time cannot be determined.
  if (!localtime_r(&now, &local)) return "";
  // tm_gmtoff counts seconds east of UTC, so 3600 becomes +0100.
  return SmtpDateText(local, int32_t(local.tm_gmtoff / 60));
}

std::string SmtpBoundary(const std::tm& Local) {
  char buf[32];
  // The boundary holds month, day, two-digit year, hour and minute, so two messages built in the
  // same minute share a boundary text.
  std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d", Local.tm_mon + 1, Local.tm_mday, Local.tm_year % 100,
                Local.tm_hour, Local.tm_min);
  return std::string("= Multipart Boundary ") + buf;
}

std::string DotStuffed(std::string_view Line) {
  // Only a leading dot is doubled: ".x" becomes "..x".
  if (!Line.empty() && Line[0] == '.') return "." + std::string(Line);
  return std::string(Line);
}

std::string Base64Line(const uint8_t* Data, size_t Count) {
  std::string s;
  s.reserve((Count + 2) / 3 * 4);
  AppendBase64(s, Data, Count);
  return s;
}

// Printable characters other than = pass through unchanged; =, control bytes and 8-bit bytes
// become =XX. A blank or tab is encoded only when it ends the line, so "a " becomes "a=20".
std::vector<std::string> QuotedPrintableLines(std::string_view Line) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < Line.size(); ++i) {
    const uint8_t c = uint8_t(Line[i]);
    const bool last = i + 1 == Line.size();
    std::string piece;
    // Blanks are literal except at the end, where transports may strip them.
    if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) {
      piece.assign(1, char(c));
    } else {
      piece = {'=', kHex[c >> 4], kHex[c & 15]};
    }
    // Keep room for the soft break "=" unless this piece ends the line.
    const size_t limit = last ? kQpLine : kQpLine - 1;
    // A line of 80 letters gives a first line of 75 letters plus "=", which is 76 characters, and
    // a second line of 5 letters.
    if (cur.size() + piece.size() > limit) {
      out.push_back(cur + "=");
      cur.clear();
    }
    cur += piece;
  }
  // An empty input still yields one empty line, so blank lines of the body survive.
  out.push_back(cur);
  return out;
}

TSmtpText PrepareSmtpText(const std::vector<std::string>& Lines, std::string_view CharSet) {
  TSmtpText t;
  t.CharSet = std::string(CharSet);
  bool plain = true;
  // Plain means every line is 7-bit, has no CR, LF or NUL, and is at most 998 bytes long; such a
  // body is sent unchanged and is not marked quoted-printable.
  for (const auto& l : Lines)
    if (l.size() > kMaxTextLine || !IsAsciiLine(l)) {
      plain = false;
      break;
    }
  if (plain) {
    t.Lines = Lines;
    return t;
  }
  // Otherwise the whole body becomes quoted-printable, not just the offending lines.
  t.QuotedPrintable = true;
  std::vector<std::string> text = Lines;
  bool eightBit = false;
  bool utf8 = true;
  for (const auto& l : Lines) {
    eightBit = eightBit || !IsAscii(l);
    utf8 = utf8 && IsValidUtf8(l);
  }
  // With a Latin-1 charset, valid 8-bit UTF-8 text is converted to Latin-1 bytes. If any character
  // lies beyond U+00FF, the UTF-8 bytes stay and the charset becomes utf-8. Text that is not valid
  // UTF-8 keeps both its bytes and its declared charset.
  if (eightBit && utf8 && IsLatin1Name(CharSet)) {
    std::vector<std::string> latin(text.size());
    bool fits = true;
    for (size_t i = 0; i < text.size() && fits; ++i) fits = Utf8ToLatin1(text[i], latin[i]);
    if (fits)
      text.swap(latin);
    else
      t.CharSet = "utf-8";
  }
  for (const auto& l : text) {
    auto qp = QuotedPrintableLines(l);
    t.Lines.insert(t.Lines.end(), std::make_move_iterator(qp.begin()), std::make_move_iterator(qp.end()));
  }
  return t;
}

std::vector<std::string> HeaderField(std::string_view Name, std::string_view Value, bool AddressField) {
  // An ASCII value is returned as it stands, on one line; any other value is written as base64
  // encoded words.
  if (HasLineBreak(Value)) throw SmtpException("Line break in header " + std::string(Name) + " refused");
  std::string head = std::string(Name) + ": ";
  if (IsAscii(Value)) return {head + std::string(Value)};
  std::string_view text = Value;
  std::string_view rest;
  // In an address field only the text before the first < is encoded, with trailing blanks removed;
  // the <...> part is appended unencoded after the last word.
  if (AddressField) {
    const size_t lt = Value.find('<');
    if (lt != std::string_view::npos) {
      text = Value.substr(0, lt);
      rest = Value.substr(lt);
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    }
  }
  // Text that is not valid UTF-8 is labelled iso-8859-1.
  const std::string charset = IsValidUtf8(text) ? "utf-8" : "iso-8859-1";
  // Words of at most 45 input bytes (60 base64 characters), never splitting a character.
  std::vector<std::string> lines;
  std::string cur = head;
  size_t at = 0;
  while (at < text.size()) {
    // The cut moves back over continuation bytes so that a UTF-8 character never spans two words.
    // An ASCII-heavy 100-byte text gives words of 45, 45 and 10 bytes.
    size_t end = std::min(text.size(), at + kBase64Group);
    if (charset == "utf-8")
      while (end < text.size() && end > at && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
    std::string word = "=?" + charset + "?B?" +
                       Base64Line(reinterpret_cast<const uint8_t*>(text.data() + at), end - at) + "?=";
    // Each word after the first starts a new folded line, which begins with a blank.
    if (at > 0) {
      lines.push_back(cur);
      cur = " ";
    }
    cur += word;
    at = end;
  }
  if (!rest.empty()) cur += " " + std::string(rest);
  lines.push_back(cur);
  return lines;
}

TSmtpMessageSource::TSmtpMessageSource() = default;

// Any file still open, for instance when sending stopped early, is closed here.
TSmtpMessageSource::~TSmtpMessageSource() {
  for (auto& s : FSegments)
    if (s.Fd >= 0) ::close(s.Fd);
}

// Segments are sent in the order they are added.
void TSmtpMessageSource::AddLines(std::vector<std::string> Lines) {
  TSegment s;
  s.Lines = std::move(Lines);
  FSegments.push_back(std::move(s));
}

// The file is not opened here; Open does that.
void TSmtpMessageSource::AddAttachmentContent(std::string Path) {
  TSegment s;
  s.Path = std::move(Path);
  FSegments.push_back(std::move(s));
}

// Every file segment not yet open is opened before any line is handed out, so an unreadable
// attachment fails at once rather than partway through the message. Files that are already open
// are skipped, so calling Open again reopens nothing.
void TSmtpMessageSource::Open() {
  for (auto& s : FSegments) {
    if (s.Path.empty() || s.Fd >= 0) continue;
    s.Fd = OpenRegularFile(s.Path, O_RDONLY);
    if (s.Fd < 0)
      throw SmtpException("Der Anhang '" + s.Path + "' kann nicht gelesen werden: " + SysErrorMessage(errno));
  }
  FOpened = true;
}

// FSegment and FLine mark the reading position. Each used-up segment advances FSegment and resets
// FLine, until no segment remains and false is returned.
bool TSmtpMessageSource::NextLine(std::string& Line) {
  if (!FOpened) Open();
  while (FSegment < FSegments.size()) {
    TSegment& s = FSegments[FSegment];
    if (s.Path.empty()) {
      if (FLine < s.Lines.size()) {
        Line = s.Lines[FLine++];
        return true;
      }
    } else if (s.Fd >= 0 || s.BufPos < s.Buf.size()) {
      // Refill whole lines' worth at a time; only the file's last line may be short.
      if (s.Buf.size() - s.BufPos < kBase64Group && s.Fd >= 0) {
        s.Buf.erase(s.Buf.begin(), s.Buf.begin() + ptrdiff_t(s.BufPos));
        s.BufPos = 0;
        size_t have = s.Buf.size();
        // The buffer is filled up to 65520 bytes (45 × 1456), a multiple of 45, reading until it
        // is full or the file ends. Interrupted reads are retried, and the descriptor is closed at
        // end of file.
        s.Buf.resize(kBase64Group * 1456);
        while (have < s.Buf.size()) {
          const ssize_t n = ::read(s.Fd, s.Buf.data() + have, s.Buf.size() - have);
          if (n < 0 && errno == EINTR) continue;
          if (n < 0) throw SmtpException("Der Anhang '" + s.Path + "' kann nicht gelesen werden: " + SysErrorMessage(errno));
          if (n == 0) {
            ::close(s.Fd);
            s.Fd = -1;
            break;
          }
          have += size_t(n);
        }
        s.Buf.resize(have);
      }
      // Each call encodes at most 45 buffered bytes into one line of at most 60 characters. A
      // 100-byte file gives lines from 45, 45 and 10 bytes, and an empty file gives none.
      const size_t take = std::min(kBase64Group, s.Buf.size() - s.BufPos);
      if (take > 0) {
        Line = Base64Line(s.Buf.data() + s.BufPos, take);
        s.BufPos += take;
        return true;
      }
    }
    ++FSegment;
    FLine = 0;
  }
  return false;
}

}  // namespace kv
