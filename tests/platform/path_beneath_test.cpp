// Paths from files and users that must stay beneath their folder.
#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace kv
