// Private to the platform layer: our strings into Qt's and back. Our text is
// bytes, UTF-8 as a rule; a file name need not be (one from an old camera
// card or a Windows archive holds Latin-1 bytes). QString would put U+FFFD in
// their place, and a name shown in an edit and handed back untouched would
// name another file. Here such bytes travel as U+DC80..U+DCFF, as the rtl's
// UTF-8 reader gives them, and come back as the same bytes.
#pragma once
#include <QtCore/QString>
#include <string>
#include <string_view>

#include "platform/rtl/utf8.h"

namespace kv {

inline QString ToQText(std::string_view Text) {
  QString out;
  out.reserve(qsizetype(Text.size()));
  for (size_t i = 0; i < Text.size();) {
    const char32_t c = utf8::Next(Text, i);
    if (c < 0x10000) {
      out += QChar(char16_t(c));
    } else {
      out += QChar(QChar::highSurrogate(c));
      out += QChar(QChar::lowSurrogate(c));
    }
  }
  return out;
}

inline std::string FromQText(const QString& Text) {
  std::string out;
  out.reserve(size_t(Text.size()));
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = Text[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(Text[i + 1].unicode()))
      utf8::Append(out, QChar::surrogateToUcs4(u, Text[++i].unicode()));
    else if (QChar::isSurrogate(u) && (u < 0xDC80 || u > 0xDCFF))
      utf8::Append(out, 0xFFFD);  // half of a pair without its other half: no byte of ours
    else
      utf8::Append(out, u);  // U+DC80..U+DCFF give back the byte they carry
  }
  return out;
}

}  // namespace kv
