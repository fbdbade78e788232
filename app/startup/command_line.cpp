#include "app/startup/command_line.h"

namespace kv {

namespace {

bool IsSeparator(char C) { return C == ' ' || C == '\t'; }

bool NeedsQuotes(std::string_view Item) {
  if (Item.empty()) return true;
  for (char c : Item)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == 0x7F) return true;
  return false;
}

}  // namespace

std::string QuoteCommandLineItem(std::string_view Item) {
  if (!NeedsQuotes(Item)) return std::string(Item);
  std::string r = "\"";
  size_t backslashes = 0;
  for (char c : Item) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote gets one of its own.
    r.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    r += c;
  }
  r.append(2 * backslashes, '\\');  // the closing quote must stay a quote
  r += '"';
  return r;
}

std::string JoinCommandLine(const std::vector<std::string>& Items) {
  std::string r;
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i > 0) r += ' ';
    r += QuoteCommandLineItem(Items[i]);
  }
  return r;
}

bool NextCommandLineItem(std::string_view Line, size_t& Pos, std::string& Item) {
  size_t i = Pos;
  while (i < Line.size() && IsSeparator(Line[i])) ++i;
  Item.clear();
  if (i >= Line.size()) {
    Pos = i;
    return false;
  }
  bool quoted = false;
  while (i < Line.size() && (quoted || !IsSeparator(Line[i]))) {
    if (Line[i] == '\\') {
      size_t n = 0;
      while (i < Line.size() && Line[i] == '\\') ++n, ++i;
      if (i < Line.size() && Line[i] == '"') {
        // 2n backslashes and a quote: n backslashes and a quote that counts;
        // 2n + 1: n backslashes and a quote that is text.
        Item.append(n / 2, '\\');
        if (n % 2 == 0) continue;
        Item += '"';
        ++i;
      } else {
        Item.append(n, '\\');
      }
      continue;
    }
    if (Line[i] == '"') quoted = !quoted;
    else Item += Line[i];
    ++i;
  }
  Pos = i;
  return true;
}

std::vector<std::string> SplitCommandLine(std::string_view Line) {
  std::vector<std::string> r;
  size_t pos = 0;
  for (std::string item; NextCommandLineItem(Line, pos, item);) r.push_back(item);
  return r;
}

}  // namespace kv
