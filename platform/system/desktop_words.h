// The desktop's own words for the programs the captions refer to, where the
// program's texts name a program of another platform.
#pragma once
#include <string>

namespace kv {

// The program that shows the user's folders and opens files with the
// programs linked to their kinds: on a Linux desktop, whichever file manager
// it runs, "Dateimanager".
std::string FileManagerName();

}  // namespace kv
