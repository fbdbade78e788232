// The image data of a PNG (filtered rows, deflated into one zlib stream)
// made strip by strip on every core. Each strip's rows are deflated on their
// own, with the 32 KiB of filtered data before the strip as the preset
// dictionary, and end on a byte boundary (a sync flush), the last one with
// the final block; joined behind one zlib header with the Adler-32 of the
// whole, they are the one stream a single deflate would have made, but for
// the block boundaries. The filter and the zlib settings are those the PNG
// writer gives libpng, so the rows filter alike and compress as well.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kv {

struct TIdatLayout {
  int32_t Rows = 0;
  size_t RowBytes = 0;     // of a row before its filter byte
  int32_t PixelBytes = 1;  // the filter's distance to the byte on the left
  uint8_t Filter = 0;      // the PNG filter type of every row: 0 none, 1 sub, 4 Paeth
  int32_t Level = 5;       // zlib's compression level
};

// Row Y of the picture as the file holds it before filtering, RowBytes bytes
// into Out. Called on any kernel thread, for any row, more than once.
using TIdatRow = std::function<void(int32_t Y, uint8_t* Out)>;
// The next piece of the zlib stream, in order, on the calling thread, with
// the rows it completes (First .. Last - 1). False stops the writing.
using TIdatPut = std::function<bool(const uint8_t* Data, size_t Count, int32_t First, int32_t Last)>;

// Strips of the picture: 1 when it is too small to be worth splitting.
int64_t IdatStrips(const TIdatLayout& L);

// Writes the whole zlib stream through Put; false when Put stopped it.
// zlib's own failures raise (std::bad_alloc when it lacks memory).
bool DeflateIdatStrips(const TIdatLayout& L, const TIdatRow& Row, const TIdatPut& Put);

// Filtered bytes a strip holds at least (the last one may hold fewer); tests
// lower it to split tiny pictures. Returns the old value.
size_t SetIdatStripBytes(size_t Bytes);

}  // namespace kv
