#include "platform/graphics/pixel_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/pixel_block.h"

namespace kv {
namespace {

constexpr size_t kMiB = size_t(1) << 20;

class PixelPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { TrimPixelBlocks(true); }
  void TearDown() override { TrimPixelBlocks(true); }
};

TEST_F(PixelPoolTest, FreedLargeBlockServesTheNextPictureOfSimilarSize) {
  uint8_t* first;
  {
    TPixelBlock a = AllocatePixelBlock(71 * kMiB);
    ASSERT_TRUE(a);
    first = a.get();
    std::memset(a.get(), 1, 71 * kMiB);
  }
  EXPECT_EQ(PixelPoolState().Blocks, 1u);
  // Far larger or far smaller pictures get their own block; the kept one stays.
  TPixelBlock big = AllocatePixelBlock(162 * kMiB);
  TPixelBlock small = AllocatePixelBlock(40 * kMiB);
  EXPECT_NE(big.get(), first);
  EXPECT_NE(small.get(), first);
  EXPECT_EQ(PixelPoolState().Blocks, 1u);
  // A little more still fits the kept block (it was rounded up to huge pages).
  TPixelBlock again = AllocatePixelBlock(72 * kMiB);
  EXPECT_EQ(again.get(), first);
  EXPECT_EQ(PixelPoolState().Blocks, 0u);
  // Small blocks never go to the pool.
  { TPixelBlock tiny = AllocatePixelBlock(1000); }
  EXPECT_EQ(PixelPoolState().Blocks, 0u);
}

TEST_F(PixelPoolTest, KeepsFewBlocksAndTrimGivesThemBack) {
  {
    std::vector<TPixelBlock> blocks;
    for (int i = 0; i < 7; ++i) blocks.push_back(AllocatePixelBlock(size_t(10 + 3 * i) * kMiB));
  }
  const TPixelPoolState kept = PixelPoolState();
  EXPECT_GE(kept.Blocks, 1u);
  EXPECT_LE(kept.Blocks, 4u);
  EXPECT_LE(kept.Bytes, size_t(1) << 30);
  TrimPixelBlocks();  // nothing has been kept long enough yet
  EXPECT_EQ(PixelPoolState().Blocks, kept.Blocks);
  TrimPixelBlocks(true);
  EXPECT_EQ(PixelPoolState().Blocks, 0u);
  EXPECT_EQ(PixelPoolState().Bytes, 0u);
}

TEST_F(PixelPoolTest, BitmapsOnSeveralThreadsShareThePool) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 6; ++i) {
        TBitmap b(2000 + 16 * t, 1500, pf24bit);
        uint8_t* row = static_cast<uint8_t*>(b.ScanLine(1499));
        row[0] = uint8_t(i);
        EXPECT_EQ(static_cast<uint8_t*>(b.ScanLine(1499))[0], uint8_t(i));
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_LE(PixelPoolState().Blocks, 4u);
}

// The kernel's huge pages, in kB, within the mapping that holds P; -1 when
// the mapping is not found.
int64_t HugePagesKbAround(const void* P) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(P);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    uintptr_t lo = 0, hi = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> lo >> dash >> hi && dash == '-' && line.find(':') > line.find(' ')) {
      inside = lo <= at && at < hi;
    } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
      return std::atoll(line.c_str() + 14);
    }
  }
  return -1;
}

// A block of a few MB (a window's paint buffer, the resampler's ring of rows,
// a picture of 1600 x 1200) asks for huge pages as a large picture does: a
// fault for each 4 KiB of it would cost more than clearing what the last huge
// page holds beyond it.
TEST_F(PixelPoolTest, BlocksOfAFewMegabytesLieOnHugePages) {
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(mode, modes);
  // Where every mapping gets them, or none does, the block's own advice shows nothing.
  if (modes.find("[madvise]") == std::string::npos) GTEST_SKIP() << "huge pages: " << modes;
  // A window's paint buffer: 1,207 x 804 pixels of 4 bytes.
  const size_t bytes = 1207 * 804 * 4;
  TPixelBlock block = AllocatePixelBlock(bytes);
  ASSERT_TRUE(block);
  std::memset(block.get(), 7, bytes);
  EXPECT_GT(HugePagesKbAround(block.get()), 0);
}

}  // namespace
}  // namespace kv
