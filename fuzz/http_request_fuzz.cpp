// The HTTP request head on any bytes: lines are read within the limits, and a
// path that decodes never leads out of the document folder.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/http_request.h"

namespace {

// Aborting on a broken rule makes libFuzzer report the input as a crash, so every Check below is a
// property that must hold for all bytes.
void Check(bool Ok) {
  if (!Ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  kv::THttpRequestHead head;
  size_t start = 0;
  bool first = true;
  // The text is cut after each '\n' with the newline kept, and the last piece may have none;
  // StripLineEnd then takes the line ending off before parsing.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(start, end - start);
    kv::StripLineEnd(line);
    start = end;
    if (first) {
      first = false;
      // Only a request line that parses with hlMore goes on to the headers; any other result ends
      // the input with no checks.
      if (kv::ParseRequestLine(line, head) != kv::hlMore) return 0;
      Check(!head.Version.empty());
      continue;
    }
    const kv::THttpLineResult r = kv::ParseHeaderLine(line, head);
    // The count is checked after every line, so a header list that grows past kHttpMaxHeaderLines
    // is caught at the line that does it.
    Check(static_cast<int32_t>(head.Headers.size()) <= kv::kHttpMaxHeaderLines);
    if (r != kv::hlMore) break;
  }
  std::vector<std::string> segs;
  bool folder = false;
  // Empty input never sets the path, so these checks also run on a default head.
  if (kv::DecodeRequestPath(head.Path, segs, folder)) {
    for (const std::string& s : segs) {
      // No segment may be empty, "." or "..", or hold '/' or NUL, so joining them under the
      // document folder cannot climb out of it.
      Check(!s.empty() && s != "." && s != "..");
      Check(s.find('/') == std::string::npos && s.find('\0') == std::string::npos);
    }
  }
  const std::string page = kv::NotFoundBody(head.Path);
  Check(page.find("<script") == std::string::npos || head.Path.empty());
  Check(kv::HtmlEscape(head.Path).find_first_of("<>\"'") == std::string::npos);
  return 0;
}
