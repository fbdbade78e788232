#include "imaging/model/swap_red_blue.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KV_SWAP_X86 1
#endif

namespace kv {

namespace {

void SwapRedBluePlain(uint8_t* Dst, const uint8_t* Src, int64_t Pixels) {
  for (int64_t i = 0; i < Pixels * 3; i += 3) {
    const uint8_t r = Src[i], g = Src[i + 1], b = Src[i + 2];
    Dst[i] = b, Dst[i + 1] = g, Dst[i + 2] = r;
  }
}

#ifdef KV_SWAP_X86
// Four pixels a 16-byte step; its last 4 bytes go out as they came in and
// are rewritten by the next step, so the loop stops while 16 bytes still lie
// in the row. In place each step loads before it stores, and what it stores
// past its 12 bytes is what was there.
__attribute__((target("ssse3"))) void SwapRedBlueSsse3(uint8_t* Dst, const uint8_t* Src, int64_t Pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
  int64_t x = 0;
  for (; x + 6 <= Pixels; x += 4, Src += 12, Dst += 12)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Src)), order));
  SwapRedBluePlain(Dst, Src, Pixels - x);
}
#endif

}  // namespace

void SwapRedBlue(uint8_t* Dst, const uint8_t* Src, int64_t Pixels) {
#ifdef KV_SWAP_X86
  // The compiler's own vector loop for the plain code is about half as fast.
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) return SwapRedBlueSsse3(Dst, Src, Pixels);
#endif
  SwapRedBluePlain(Dst, Src, Pixels);
}

}  // namespace kv
