#include "imaging/formats/png_idat.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "imaging/model/parallel_rows.h"

namespace kv {

namespace {

// Deflate reaches back this far; a strip's dictionary is as long.
constexpr size_t kWindow = 32768;

// About a megabyte a strip: a few dozen strips for a photo keep every core
// busy to the end, and the dictionary and the flush cost little beside it.
std::atomic<size_t> gStripBytes{size_t(1) << 20};

size_t StripRows(const TIdatLayout& L) {
  return std::max<size_t>(1, gStripBytes.load(std::memory_order_relaxed) / (L.RowBytes + 1));
}

uint8_t Paeth(int A, int B, int C) {
  const int p = A + B - C, pa = std::abs(p - A), pb = std::abs(p - B), pc = std::abs(p - C);
  return uint8_t(pa <= pb && pa <= pc ? A : pb <= pc ? B : C);
}

// The filter byte, then Raw filtered against the row to its left and Prior
// (the row above; null above the first row, where the standard takes zeros).
void FilterRow(const TIdatLayout& L, const uint8_t* Raw, const uint8_t* Prior, uint8_t* Out) {
  *Out++ = L.Filter;
  const size_t n = L.RowBytes, bpp = std::min(size_t(L.PixelBytes), n);
  if (L.Filter == 4 && Prior) {
    for (size_t i = 0; i < bpp; ++i) Out[i] = uint8_t(Raw[i] - Prior[i]);
    for (size_t i = bpp; i < n; ++i) Out[i] = uint8_t(Raw[i] - Paeth(Raw[i - bpp], Prior[i], Prior[i - bpp]));
  } else if (L.Filter == 1 || L.Filter == 4) {
    // Paeth with zeros above picks the byte on the left, as Sub does.
    std::memcpy(Out, Raw, bpp);
    for (size_t i = bpp; i < n; ++i) Out[i] = uint8_t(Raw[i] - Raw[i - bpp]);
  } else {
    std::memcpy(Out, Raw, n);
  }
}

// One strip's work, kept in a slot and reused by the strips after it.
struct TSlot {
  std::vector<uint8_t> Rows[2];   // the unfiltered row and the one above it
  std::vector<uint8_t> Filtered;  // the dictionary's rows, then the strip's
  std::vector<uint8_t> Out;       // 2 bytes kept for the header, the code, 4 for the checksum
  size_t Code = 0;                // bytes of code after the first 2
  size_t Input = 0;               // filtered bytes of the strip itself
  uLong Adler = 1;
  z_stream Z{};
  bool Started = false;
  TSlot() = default;
  TSlot(const TSlot&) = delete;
  TSlot& operator=(const TSlot&) = delete;
  ~TSlot() {
    if (Started) deflateEnd(&Z);
  }
};

[[noreturn]] void Raise(int Code) {
  if (Code == Z_MEM_ERROR) throw std::bad_alloc();
  throw std::runtime_error("deflate failed");
}

void MakeStrip(const TIdatLayout& L, const TIdatRow& Row, size_t RowsPerStrip, int64_t Strip, int64_t Strips, TSlot& S) {
  const size_t line = L.RowBytes + 1, stripRows = RowsPerStrip;
  const int32_t y0 = int32_t(size_t(Strip) * stripRows);
  const int32_t y1 = int32_t(std::min<size_t>(size_t(y0) + stripRows, size_t(L.Rows)));
  const int32_t dictRows = int32_t(std::min<size_t>(size_t(y0), (kWindow + line - 1) / line));
  const int32_t from = y0 - dictRows;
  S.Filtered.resize(size_t(y1 - from) * line);
  for (auto& r : S.Rows) r.resize(L.RowBytes);
  uint8_t* cur = S.Rows[0].data();
  uint8_t* above = S.Rows[1].data();
  if (from > 0 && L.Filter == 4) Row(from - 1, above);
  for (int32_t y = from; y < y1; ++y) {
    Row(y, cur);
    FilterRow(L, cur, y > 0 ? above : nullptr, S.Filtered.data() + size_t(y - from) * line);
    std::swap(cur, above);
  }
  const size_t dictBytes = size_t(dictRows) * line, dict = std::min(dictBytes, kWindow);
  const uint8_t* in = S.Filtered.data() + dictBytes;
  S.Input = size_t(y1 - y0) * line;
  S.Adler = adler32_z(1, in, S.Input);

  int rc = S.Started ? deflateReset(&S.Z)
                     : deflateInit2(&S.Z, L.Level, Z_DEFLATED, -15, 8, L.Filter ? Z_FILTERED : Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) Raise(rc);
  S.Started = true;
  if (dict && (rc = deflateSetDictionary(&S.Z, in - dict, uInt(dict))) != Z_OK) Raise(rc);
  const bool last = Strip == Strips - 1;
  // A sync flush ends the code with an empty stored block of 5 bytes at most.
  size_t room = size_t(deflateBound(&S.Z, uLong(S.Input))) + 16;
  S.Out.resize(2 + room + 4);
  S.Code = 0;
  S.Z.next_in = const_cast<Bytef*>(in);
  size_t left = S.Input;
  for (;;) {
    const uInt take = uInt(std::min<size_t>(left, UINT32_MAX));
    S.Z.avail_in = take;
    S.Z.next_out = S.Out.data() + 2 + S.Code;
    S.Z.avail_out = uInt(std::min<size_t>(room - S.Code, UINT32_MAX));
    const uInt outBefore = S.Z.avail_out;
    rc = deflate(&S.Z, left > take ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
    if (rc == Z_STREAM_ERROR) Raise(rc);
    S.Code += outBefore - S.Z.avail_out;
    left -= take - S.Z.avail_in;
    if (left == 0 && (last ? rc == Z_STREAM_END : S.Z.avail_out != 0)) break;
    if (S.Z.avail_out == 0) {
      room += room / 2 + 64;
      S.Out.resize(2 + room + 4);
    } else if (rc == Z_BUF_ERROR) {
      Raise(rc);
    }
  }
}

int64_t CountStrips(const TIdatLayout& L, size_t StripRows) {
  return L.Rows <= 0 ? 0 : int64_t((size_t(L.Rows) + StripRows - 1) / StripRows);
}

}  // namespace

int64_t IdatStrips(const TIdatLayout& L) { return CountStrips(L, StripRows(L)); }

size_t SetIdatStripBytes(size_t Bytes) { return gStripBytes.exchange(std::max<size_t>(Bytes, 1)); }

bool DeflateIdatStrips(const TIdatLayout& L, const TIdatRow& Row, const TIdatPut& Put) {
  const size_t stripRows = StripRows(L);
  const int64_t strips = CountStrips(L, stripRows);
  if (strips <= 0) return true;
  const int32_t window = KernelThreads() + 2;
  std::vector<TSlot> slots(static_cast<size_t>(window));
  uLong adler = 1;
  return ParallelInOrder(
      strips, window,
      [&](int64_t Strip, int32_t Slot) { MakeStrip(L, Row, stripRows, Strip, strips, slots[size_t(Slot)]); },
      [&](int64_t Strip, int32_t Slot) {
        TSlot& s = slots[size_t(Slot)];
        adler = Strip == 0 ? s.Adler : adler32_combine(adler, s.Adler, z_off_t(s.Input));
        uint8_t* begin = s.Out.data() + 2;
        size_t count = s.Code;
        if (Strip == 0) {
          // The header a deflate of 32 KiB window at this level writes.
          const unsigned flags = L.Level < 2 ? 0 : L.Level < 6 ? 1 : L.Level == 6 ? 2 : 3;
          unsigned header = 0x7800u | flags << 6;
          header += 31 - header % 31;
          begin -= 2;
          begin[0] = uint8_t(header >> 8);
          begin[1] = uint8_t(header);
          count += 2;
        }
        if (Strip == strips - 1) {
          uint8_t* end = begin + count;
          for (int i = 0; i < 4; ++i) end[i] = uint8_t(adler >> (24 - 8 * i));
          count += 4;
        }
        const int32_t first = int32_t(size_t(Strip) * stripRows);
        const int32_t last = int32_t(std::min<size_t>(size_t(first) + stripRows, size_t(L.Rows)));
        return Put(begin, count, first, last);
      });
}

}  // namespace kv
