// Paths from files and users that must stay beneath their folder: "..",
// absolute names and symbolic links that lead out of the folder are caught.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/rtl/path_beneath.h"
#include "support/temp_files.h"

namespace kv {
namespace {

TEST(PathBeneath, JoinsOnlyWhatStaysBelow) {
  const struct {
    const char* Folder;
    const char* Relative;
    const char* Result;
  } cases[] = {
      {"/t", "a/b.png", "/t/a/b.png"},
      {"/t/", "a/./b/../c.png", "/t/a/c.png"},
      {"/t/", "../x.png", ""},
      {"/t/burn/Pics", "C/../../../victim.jpg", ""},
      {"/t", "a/../../t/x", "/t/x"},
      {"/t", "/etc/passwd", ""},
      {"/t", ".", ""},
      {"/t", "", ""},
      {"/t", "a/..", ""},
      {"/tx", "../t/x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PathBeneath(c.Folder, c.Relative), c.Result) << c.Folder << " + " << c.Relative;
}

class PathBeneathOnDisk : public test::TTempFolderTest {};

TEST_F(PathBeneathOnDisk, ALinkOnTheWayLeadsOut) {
  namespace fs = std::filesystem;
  fs::create_directories(Dir + "t/real");
  fs::create_directories(Dir + "outside");
  fs::create_directory_symlink(Dir + "outside", Dir + "t/link");
  EXPECT_TRUE(LiesBeneath(Dir + "t", Dir + "t/real/x.png"));
  EXPECT_TRUE(LiesBeneath(Dir + "t/", Dir + "t/new/deeper/x.png"));  // folders still to be made
  EXPECT_FALSE(LiesBeneath(Dir + "t", Dir + "t/link/x.png"));
  EXPECT_FALSE(LiesBeneath(Dir + "t", Dir + "t"));
  EXPECT_FALSE(LiesBeneath(Dir + "t", Dir + "tx/y"));
}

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
  for (const Case& c : cases) EXPECT_EQ(LiesBeneath(dir, c.Path), c.Beneath) << c.Path;
  EXPECT_TRUE(LiesBeneath(dir + "/", dir + "/a"));
}

}  // namespace
}  // namespace kv
