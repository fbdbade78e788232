#include "platform/rtl/path_beneath.h"

#include <filesystem>
#include <system_error>

namespace kv {

namespace fs = std::filesystem;

namespace {

bool Within(const fs::path& Folder, const fs::path& Path) {
  const fs::path rel = Path.lexically_relative(Folder);
  if (rel.empty() || rel == ".") return false;
  const auto first = rel.begin();
  return first != rel.end() && *first != "..";
}

fs::path Normal(std::string_view Path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(std::string(Path)), ec).lexically_normal();
  // "a/b/" and "a/b" name the same folder.
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

}  // namespace

std::string PathBeneath(std::string_view Folder, std::string_view Relative) {
  if (Folder.empty() || Relative.empty() || Relative.front() == '/') return "";
  const fs::path joined = Normal(std::string(Folder) + "/" + std::string(Relative));
  return LiesBeneath(Folder, joined.string()) ? joined.string() : "";
}

bool LiesBeneath(std::string_view Folder, std::string_view Path) {
  if (Folder.empty() || Path.empty()) return false;
  const fs::path folder = Normal(Folder), path = Normal(Path);
  if (!Within(folder, path)) return false;
  // A link on the way, or the name itself being one, may lead out: what
  // exists is followed through its links.
  std::error_code ec;
  const fs::path realFolder = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  const fs::path realPath = fs::weakly_canonical(path, ec);
  if (ec) return false;
  return Within(realFolder, Normal(realPath.string()));
}

}  // namespace kv
