// The launcher looks for the window platforms' plug-ins before any Qt is
// loaded: where it looks must be where the Qt the program runs with does.
#include <gtest/gtest.h>

#include <QtCore/QLibraryInfo>
#include <QtCore/QString>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/system/display_env.h"

namespace kv {
namespace {

TEST(DisplayEnvironment, LooksForPlatformPluginsWhereQtDoes) {
  const std::filesystem::path qt = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms";
  ASSERT_TRUE(std::filesystem::exists(qt / "libqoffscreen.so")) << qt;
  bool found = false;
  for (const std::string& folder : QtPlatformPluginFolders()) {
    std::error_code ec;
    found = found || std::filesystem::equivalent(folder, qt, ec);
  }
  EXPECT_TRUE(found) << qt;
}

}  // namespace
}  // namespace kv
