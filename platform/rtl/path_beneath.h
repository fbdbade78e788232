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
// True when Path, normalised, lies strictly beneath Folder, and the folders
// of Path that exist already lead there too when symbolic links are followed.
bool LiesBeneath(std::string_view Folder, std::string_view Path);

}  // namespace kv
