#include "platform/system/path_beneath.h"

#include <filesystem>
#include <system_error>

namespace kv {

namespace {

std::filesystem::path Resolved(const std::string& Path, std::error_code& Error) {
  // weakly_canonical resolves what exists (links included) and normalises the rest.
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(Path, Error), Error);
  if (!p.empty() && !p.has_filename()) p = p.parent_path();  // "a/b/" names the same folder as "a/b"
  return p;
}

}  // namespace

bool PathIsBeneath(const std::string& Folder, const std::string& Path) {
  if (Folder.empty() || Path.empty()) return false;
  std::error_code error;
  const std::filesystem::path folder = Resolved(Folder, error);
  if (error) return false;
  const std::filesystem::path path = Resolved(Path, error);
  if (error) return false;
  auto f = folder.begin();
  auto p = path.begin();
  for (; f != folder.end(); ++f, ++p)
    if (p == path.end() || *p != *f) return false;
  return p != path.end();
}

}  // namespace kv
