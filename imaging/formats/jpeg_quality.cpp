#include "imaging/formats/jpeg_quality.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace kv {

namespace {

// The example tables every common encoder scales by its quality.
constexpr uint16_t kLuma[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  //
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,  //
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,  //
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};
constexpr uint16_t kChroma[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,  //
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// Percent of the example table that a quality stands for.
int32_t ScaleOf(int32_t Quality) { return Quality < 50 ? 5000 / Quality : 200 - Quality * 2; }

// How far Table lies from Example scaled to Quality. A table whose values all
// fit a byte is compared with the baseline form, which holds them at 255.
int64_t Distance(const uint16_t* Table, const uint16_t* Example, int32_t Quality) {
  const bool baseline = *std::max_element(Table, Table + 64) <= 255;
  const int32_t scale = ScaleOf(Quality);
  int64_t sum = 0;
  for (int i = 0; i < 64; ++i) {
    const int32_t expected = std::clamp((Example[i] * scale + 50) / 100, 1, baseline ? 255 : 32767);
    sum += std::abs(int32_t(Table[i]) - expected);
  }
  return sum;
}

}  // namespace

int32_t EstimateJpegQuality(const uint16_t* Luma, const uint16_t* Chroma) {
  // A luminance table that matches exactly decides: an encoder may scale the
  // chrominance by a quality of its own. Otherwise both tables count. Between
  // equals the higher quality wins, so a save back never loses more.
  int32_t best = 100;
  std::pair<bool, int64_t> bestKey{true, INT64_MAX};
  for (int32_t q = 100; q >= 1; --q) {
    const int64_t luma = Distance(Luma, kLuma, q);
    const std::pair<bool, int64_t> key{luma != 0, luma + (Chroma ? Distance(Chroma, kChroma, q) : 0)};
    if (key < bestKey) {
      best = q;
      bestKey = key;
    }
  }
  return best;
}

}  // namespace kv
