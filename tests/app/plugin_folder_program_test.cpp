// The plug-in folder as the built program finds it at start, with what an
// earlier session or another program left there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/tools/tool_files.h"
#include "platform/graphics/bitmap.h"
#include "support/bitmap_patterns.h"
#include "support/program_batch.h"
#include "support/same_pixels.h"

namespace kv {
namespace {

using namespace kv::test;

class PluginFolder : public TProgramBatchTest {};

#ifdef KV_TEST_PLUGIN_DIR
// A named pipe under a plug-in's name is no plug-in: the start that describes
// the folder's plug-ins must not wait on it, and the others still run.
TEST_F(PluginFolder, APipeUnderAPluginsNameDoesNotHoldTheStart) {
  const std::string folder = Dir + "data/kavrelin/Plugins/";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(std::string(KV_TEST_PLUGIN_DIR) + "/invert.8bf", folder + "invert.8bf");
  ASSERT_EQ(::mkfifo((folder + "left.8bf").c_str(), 0600), 0);
  Photo("in.png");
  // The test plug-ins are built for the sanitizer build's program; another
  // build's program (KV_TEST_PROGRAM_DIR) shows that its start does not wait.
  const char* other = std::getenv("KV_TEST_PROGRAM_DIR");
  const bool runsPlugin = !other || !*other;
  std::vector<std::string> lines{Open("in.png")};
  if (runsPlugin) lines.push_back("RUNPLUGIN FileName=\"" + folder + "invert.8bf\"");
  lines.insert(lines.end(), {"SAVEAS FileName=\"" + Dir + "out.png\"", "QUIT"});
  const TProgramRun r = Run(lines, 90);
  ASSERT_NE(r.Status, 124) << "the start waited on the pipe\n" << r.Output;
  EXPECT_EQ(r.Status, 0) << r.Output;
  TBitmap in, out;
  LoadToolPicture(Dir + "in.png", in);
  LoadToolPicture(Dir + "out.png", out);
  if (runsPlugin)
    Fill24(in, [&in](int32_t x, int32_t y) {
      const TBGRPixel p = PixelAt(in, x, y);
      return TBGRPixel{uint8_t(255 - p.b), uint8_t(255 - p.g), uint8_t(255 - p.r)};
    });
  EXPECT_TRUE(SamePixels(out, in));
}
#endif

}  // namespace
}  // namespace kv
