// The desktop's words for its programs.
#include "platform/system/desktop_words.h"

namespace kv {

std::string FileManagerName() { return "Dateimanager"; }

}  // namespace kv
