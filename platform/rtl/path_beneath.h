// Whether a path taken from a file or typed by a user stays beneath the folder
// it is meant for, so that "..", an absolute name or a symbolic link on the
// way cannot lead a write elsewhere.
#pragma once
#include <string>
#include <string_view>

namespace kv {

// Folder joined with Relative and normalised ("." and ".." resolved as
// written); empty when the result does not lie strictly beneath Folder, or
// when Relative is absolute.
std::string PathBeneath(std::string_view Folder, std::string_view Relative);
// True when Path, normalised, lies strictly beneath Folder (the folder itself
// is not beneath itself), and what of Path exists already (its folders and
// the name itself) leads there too when symbolic links are followed. Relative
// paths count from the working folder.
bool LiesBeneath(std::string_view Folder, std::string_view Path);

}  // namespace kv
