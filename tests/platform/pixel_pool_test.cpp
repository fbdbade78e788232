#include "platform/graphics/pixel_pool.h"

#include <gtest/gtest.h>

#include <cstring>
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

}  // namespace
}  // namespace kv
