// The guard for names from files and users: "..", absolute names and
// symbolic links that lead out of the folder are caught.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/system/path_beneath.h"
#include "support/temp_files.h"

namespace kv {
namespace {

TEST(PathBeneath, CatchesEveryWayOut) {
  test::TScratchFolder scratch("kvbeneath");
  const std::string dir = scratch.Path() + "/target";
  std::filesystem::create_directories(dir + "/sub");
  ASSERT_EQ(::symlink("/etc", (dir + "/out").c_str()), 0);
  struct Case {
    std::string Path;
    bool Beneath;
  } cases[] = {
      {dir + "/a.jpg", true},
      {dir + "/sub/../b.jpg", true},
      {dir + "/new/deeper/c.jpg", true},  // need not exist yet
      {dir + "//sub///d.jpg", true},
      {dir, false},
      {dir + "/", false},
      {dir + "/../x", false},
      {dir + "/sub/../../x", false},
      {dir + "/../target2/x", false},  // a sibling whose name starts alike
      {"/etc/passwd", false},
      {dir + "/out/passwd", false},  // a link out of the folder
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(PathIsBeneath(dir, c.Path), c.Beneath) << c.Path;
  EXPECT_TRUE(PathIsBeneath(dir + "/", dir + "/a"));
}

}  // namespace
}  // namespace kv
