/*
 * Decodes and encodes UTF-8, maps case for a few scripts, and turns a text file's bytes into valid
 * UTF-8. Next reads one character and Append writes one back. A byte that cannot start a valid
 * sequence becomes a code point in 0xDC80..0xDCFF, which Append writes out again as that same
 * single byte, so reading and then appending gives back the input unchanged. IsValid and
 * FromTextFile use this marker range to find lines that are not UTF-8.
 */
#include "platform/rtl/utf8.h"

#include <algorithm>

namespace kv::utf8 {

namespace {
constexpr char32_t kRawByteBase = 0xDC00;  // lone surrogates never come out of valid UTF-8

bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }
}  // namespace

// Requires i < S.size(). Overlong forms are rejected by the lead-byte floor 0xC2 and by the
// minimum checks on 0x800 and 0x10000. For example, C3 A4 gives (0x03 << 6) | 0x24 = 0xE4, and i
// advances by 2.
char32_t Next(std::string_view S, size_t& i) {
  const unsigned char b0 = static_cast<unsigned char>(S[i]);
  if (b0 < 0x80) { ++i; return b0; }
  const size_t left = S.size() - i;
  auto byte = [&](size_t k) { return static_cast<unsigned char>(S[i + k]); };
  if (b0 >= 0xC2 && b0 <= 0xDF && left >= 2 && IsCont(byte(1))) {
    const char32_t c = (char32_t(b0 & 0x1F) << 6) | (byte(1) & 0x3F);
    i += 2;
    return c;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && left >= 3 && IsCont(byte(1)) && IsCont(byte(2))) {
    const char32_t c = (char32_t(b0 & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    // Surrogates 0xD800..0xDFFF are refused here, so valid input can never produce a value in the
    // raw-byte range.
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) { i += 3; return c; }
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && left >= 4 && IsCont(byte(1)) && IsCont(byte(2)) && IsCont(byte(3))) {
    const char32_t c = (char32_t(b0 & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
                       (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    if (c >= 0x10000 && c <= 0x10FFFF) { i += 4; return c; }
  }
  // Only one byte is consumed on failure, so the next byte is read afresh. A lone 0xE4 returns
  // 0xDCE4.
  ++i;
  return kRawByteBase + b0;
}

void Append(std::string& Out, char32_t C) {
  // This check must come before the others. Otherwise a raw-byte marker would be encoded as three
  // bytes instead of the one byte it stands for.
  if (C >= kRawByteBase + 0x80 && C <= kRawByteBase + 0xFF) {
    Out += static_cast<char>(C - kRawByteBase);
  } else if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

namespace {
// Ranges where a capital is followed by its small letter; OddUpper says the capitals are odd.
struct TPairRange {
  char32_t First, Last;
  bool OddUpper;
};
constexpr TPairRange kPairs[] = {
    {0x0100, 0x012F, false}, {0x0132, 0x0137, false}, {0x0139, 0x0148, true}, {0x014A, 0x0177, false},
    {0x0179, 0x017E, true},  {0x0460, 0x0481, false}, {0x048A, 0x04BF, false},
};

const TPairRange* FindPair(char32_t C) {
  for (const TPairRange& r : kPairs)
    if (C >= r.First && C <= r.Last) return &r;
  return nullptr;
}

// True when the parity of C matches OddUpper. In 0x0100..0x012F (even capitals), 0x0101 is small,
// so ToUpper returns 0x0100 and ToLower returns 0x0101.
bool IsPairUpper(const TPairRange& R, char32_t C) { return ((C & 1) != 0) == R.OddUpper; }
}  // namespace

// The range tests are ordered, and each returns on the first match. Anything not covered,
// including the raw-byte markers, comes back unchanged.
char32_t ToUpper(char32_t C) {
  if (C < 0x80) return (C >= 'a' && C <= 'z') ? C - 32 : C;
  if (C >= 0xE0 && C <= 0xFE && C != 0xF7) return C - 0x20;
  if (C == 0xFF) return 0x178;
  if (const TPairRange* r = FindPair(C)) return IsPairUpper(*r, C) ? C : C - 1;
  if (C >= 0x3B1 && C <= 0x3CB && C != 0x3C2) return C - 0x20;
  if (C == 0x3C2) return 0x3A3;  // final sigma
  if (C == 0x3AC) return 0x386;
  if (C >= 0x3AD && C <= 0x3AF) return C - 0x25;
  if (C == 0x3CC) return 0x38C;
  if (C == 0x3CD || C == 0x3CE) return C - 0x3F;
  if (C >= 0x430 && C <= 0x44F) return C - 0x20;
  if (C >= 0x450 && C <= 0x45F) return C - 0x50;
  return C;
}

char32_t ToLower(char32_t C) {
  if (C < 0x80) return (C >= 'A' && C <= 'Z') ? C + 32 : C;
  if (C >= 0xC0 && C <= 0xDE && C != 0xD7) return C + 0x20;
  if (C == 0x178) return 0xFF;
  if (const TPairRange* r = FindPair(C)) return IsPairUpper(*r, C) ? C + 1 : C;
  if (C >= 0x391 && C <= 0x3AB && C != 0x3A2) return C + 0x20;
  if (C == 0x386) return 0x3AC;
  if (C >= 0x388 && C <= 0x38A) return C + 0x25;
  if (C == 0x38C) return 0x3CC;
  if (C == 0x38E || C == 0x38F) return C + 0x3F;
  if (C >= 0x410 && C <= 0x42F) return C + 0x20;
  if (C >= 0x400 && C <= 0x40F) return C + 0x50;
  return C;
}

// Next never fails. It only reports a bad byte through the marker range, so that range is the
// whole test. An empty view is valid.
bool IsValid(std::string_view S) {
  for (size_t i = 0; i < S.size();) {
    const char32_t c = Next(S, i);
    if (c >= kRawByteBase + 0x80 && c <= kRawByteBase + 0xFF) return false;
  }
  return true;
}

namespace {
// 0x80..0x9F of code page 1252; the five bytes it leaves free stand for the
// control characters of the same number, as Windows reads them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each unit is two bytes in the order BigEndian chooses. A high surrogate followed by a low one
// combines: D800 DC01 gives 0x10000 + (0 << 10) + 1 = 0x10001, and k skips both units.
std::string FromUtf16(std::string_view Bytes, bool BigEndian) {
  std::string out;
  out.reserve(Bytes.size());
  auto unit = [&](size_t k) {
    const auto b0 = static_cast<unsigned char>(Bytes[k]), b1 = static_cast<unsigned char>(Bytes[k + 1]);
    return BigEndian ? char32_t(b0 << 8 | b1) : char32_t(b1 << 8 | b0);
  };
  // An odd last byte is half a character: left out.
  for (size_t k = 0; k + 1 < Bytes.size(); k += 2) {
    char32_t c = unit(k);
    if (c >= 0xD800 && c <= 0xDBFF && k + 3 < Bytes.size() && unit(k + 2) >= 0xDC00 && unit(k + 2) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(k + 2) - 0xDC00);
      k += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // half a pair has no character
    }
    Append(out, c);
  }
  return out;
}
}  // namespace

std::string FromTextFile(std::string_view Bytes) {
  // A UTF-8 mark is stripped and the rest is checked below. A UTF-16 mark returns at once, because
  // UTF-16 text is converted whole and never checked line by line.
  if (Bytes.substr(0, 3) == "\xEF\xBB\xBF") Bytes.remove_prefix(3);
  else if (Bytes.substr(0, 2) == "\xFF\xFE") return FromUtf16(Bytes.substr(2), false);
  else if (Bytes.substr(0, 2) == "\xFE\xFF") return FromUtf16(Bytes.substr(2), true);
  if (IsValid(Bytes)) return std::string(Bytes);
  // Line by line: a file joined from both kinds keeps its UTF-8 lines.
  std::string out;
  out.reserve(Bytes.size() + Bytes.size() / 8);
  for (size_t start = 0; start < Bytes.size();) {
    // The end of a line is just past its newline, or the end of the data. With "ab\ncd" (size 5)
    // the first line ends at 3. For the second, find gives npos, and min(npos, 4) + 1 = 5.
    const size_t end = std::min(Bytes.find('\n', start), Bytes.size() - 1) + 1;
    const std::string_view line = Bytes.substr(start, end - start);
    if (IsValid(line)) {
      out += line;
    } else {
      for (const char b : line) {
        const auto u = static_cast<unsigned char>(b);
        // Bytes below 0x80 and from 0xA0 up keep their value as the code point. Only 0x80..0x9F go
        // through the table, and each high byte grows to two or three UTF-8 bytes.
        Append(out, u >= 0x80 && u <= 0x9F ? char32_t(kCp1252High[u - 0x80]) : char32_t(u));
      }
    }
    start = end;
  }
  return out;
}

}  // namespace kv::utf8
