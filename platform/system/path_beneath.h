// Whether a path taken from a file or a user stays beneath the folder it is
// meant for, once ".", ".." and symbolic links of the existing part are
// resolved: the guard before anything is written under such a name.
#pragma once
#include <string>

namespace kv {

// True when Path lies strictly beneath Folder (the folder itself is not
// beneath itself). Relative paths count from the working folder.
bool PathIsBeneath(const std::string& Folder, const std::string& Path);

}  // namespace kv
