#include "platform/media/raw_avi_index.h"

#include <algorithm>
#include <cstdlib>

#include "platform/media/avi_reader.h"

namespace kv {

namespace {

constexpr uint32_t kRiff = AviFourCC('R', 'I', 'F', 'F');
constexpr uint32_t kList = AviFourCC('L', 'I', 'S', 'T');
// Larger sides than any picture the program holds; they keep the sizes below far from overflowing.
constexpr int32_t kMaxSide = 1 << 24;
constexpr size_t kIndexEntryBytes = 16;
constexpr size_t kIndexBlockEntries = 4096;

uint32_t Le32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
uint16_t Le16(const uint8_t* P) { return uint16_t(P[0] | P[1] << 8); }

// One chunk or list: its id, its list type (lists only) and where its data lies.
struct TChunk {
  uint32_t Id = 0;
  uint32_t Type = 0;
  int64_t Data = 0;  // the first byte after the 8-byte header
  int64_t Size = 0;
  int64_t End() const { return Data + Size; }
  int64_t Next() const { return End() + (Size & 1); }  // chunks are padded to even lengths
};

// The chunk at At, which must lie wholly before End.
bool ReadChunk(const TReadAt& Read, int64_t At, int64_t End, TChunk& C) {
  uint8_t h[12];
  if (At + 8 > End || !Read(At, h, 8)) return false;
  C.Id = Le32(h);
  C.Data = At + 8;
  C.Size = Le32(h + 4);
  C.Type = 0;
  if (C.End() > End) return false;
  if (C.Id == kList) {
    if (C.Size < 4 || !Read(C.Data, h + 8, 4)) return false;
    C.Type = Le32(h + 8);
  }
  return true;
}

// The stream header and format of the first stream in the header list.
bool ReadFirstStream(const TReadAt& Read, const TChunk& Hdrl, std::vector<uint8_t>& Strh, std::vector<uint8_t>& Strf) {
  TChunk c;
  for (int64_t at = Hdrl.Data + 4; at < Hdrl.End(); at = c.Next()) {
    if (!ReadChunk(Read, at, Hdrl.End(), c)) return false;
    if (c.Id != kList || c.Type != AviFourCC('s', 't', 'r', 'l')) continue;
    TChunk s;
    for (int64_t in = c.Data + 4; in < c.End(); in = s.Next()) {
      if (!ReadChunk(Read, in, c.End(), s)) return false;
      std::vector<uint8_t>* into = s.Id == AviFourCC('s', 't', 'r', 'h')   ? &Strh
                                   : s.Id == AviFourCC('s', 't', 'r', 'f') ? &Strf
                                                                           : nullptr;
      if (!into || !into->empty()) continue;
      // Only the leading fields are read; a format of any length holds its header in 40 bytes.
      into->resize(size_t(std::min<int64_t>(s.Size, 64)));
      if (into->empty() || !Read(s.Data, into->data(), into->size())) return false;
    }
    return true;  // the first stream only
  }
  return false;
}

}  // namespace

bool ReadRawAviIndex(const TReadAt& Read, int64_t FileSize, TRawAviIndex& Out) {
  Out = TRawAviIndex{};
  uint8_t h[16];
  if (FileSize < 12 || !Read(0, h, 12)) return false;
  if (Le32(h) != kRiff || Le32(h + 8) != AviFourCC('A', 'V', 'I', ' ')) return false;
  const int64_t riffEnd = 8 + int64_t(Le32(h + 4));
  // A file cut short, or one that goes on past its first RIFF list (an
  // extended file of more than 1 GB, whose first index lists part of it).
  if (riffEnd > FileSize || FileSize - riffEnd > 1) return false;

  TChunk hdrl, movi, idx1, c;
  for (int64_t at = 12; at < riffEnd; at = c.Next()) {
    if (!ReadChunk(Read, at, riffEnd, c)) return false;
    TChunk* found = c.Id == kList && c.Type == AviFourCC('h', 'd', 'r', 'l')   ? &hdrl
                    : c.Id == kList && c.Type == AviFourCC('m', 'o', 'v', 'i') ? &movi
                    : c.Id == AviFourCC('i', 'd', 'x', '1')                    ? &idx1
                                                                               : nullptr;
    if (!found) continue;
    if (found->Id) return false;  // two of them: not a plain file
    *found = c;
  }
  if (!hdrl.Id || !movi.Id || !idx1.Id) return false;

  std::vector<uint8_t> strh, strf;
  if (!ReadFirstStream(Read, hdrl, strh, strf) || strh.size() < 48 || strf.size() < 40) return false;
  // The first stream is video with whole frames a chunk and frame times from
  // the start (the stream's start, initial frames and sample size are zero).
  if (Le32(&strh[0]) != AviFourCC('v', 'i', 'd', 's') || Le32(&strh[16]) != 0 || Le32(&strh[28]) != 0 ||
      Le32(&strh[44]) != 0)
    return false;
  const uint32_t scale = Le32(&strh[20]), rate = Le32(&strh[24]), length = Le32(&strh[32]);
  if (scale == 0 || rate == 0 || scale > INT32_MAX || rate > INT32_MAX || length == 0) return false;
  // 24-bit BI_RGB rows.
  const int32_t width = int32_t(Le32(&strf[4])), height = int32_t(Le32(&strf[8]));
  if (Le16(&strf[14]) != 24 || Le32(&strf[16]) != 0) return false;
  if (width <= 0 || width > kMaxSide || height == 0 || std::abs(int64_t(height)) > kMaxSide) return false;
  Out.Width = width;
  Out.Height = int32_t(std::abs(int64_t(height)));
  Out.TopDown = height < 0;
  Out.Scale = scale;
  Out.Rate = rate;
  Out.FrameBytes = (int64_t(width) * 3 + 3) / 4 * 4 * Out.Height;
  if (Out.FrameBytes > UINT32_MAX) return false;

  // The index lists the chunks of every stream in the file's order; the
  // first stream's are "00db" or "00dc", one frame each. Its offsets count
  // from the "movi" list's type, or in some files from the file's start:
  // the first frame's own chunk header says which.
  const uint32_t db = AviFourCC('0', '0', 'd', 'b'), dc = AviFourCC('0', '0', 'd', 'c');
  const uint64_t entries = uint64_t(idx1.Size) / kIndexEntryBytes;
  std::vector<uint8_t> block;
  int64_t base = -1;
  for (uint64_t first = 0; first < entries; first += kIndexBlockEntries) {
    const size_t n = size_t(std::min<uint64_t>(kIndexBlockEntries, entries - first));
    block.resize(n * kIndexEntryBytes);
    if (!Read(idx1.Data + int64_t(first * kIndexEntryBytes), block.data(), block.size())) return false;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* e = block.data() + i * kIndexEntryBytes;
      const uint32_t id = Le32(e);
      if (e[0] != '0' || e[1] != '0') continue;  // another stream's chunk
      // A palette change, an empty chunk (a repeated frame) or a chunk of
      // another size is the decoders' to read.
      if ((id != db && id != dc) || Le32(e + 12) != uint64_t(Out.FrameBytes)) return false;
      const int64_t offset = Le32(e + 8);
      if (base < 0) {
        auto holdsFrame = [&](int64_t At) {
          uint8_t ch[8];
          return At >= movi.Data && At + 8 + Out.FrameBytes <= movi.End() && Read(At, ch, 8) && Le32(ch) == id &&
                 Le32(ch + 4) == uint64_t(Out.FrameBytes);
        };
        const bool relative = holdsFrame(movi.Data + offset), absolute = holdsFrame(offset);
        if (relative == absolute) return false;  // neither, or both: no telling
        base = relative ? movi.Data : 0;
      }
      const int64_t at = base + offset;
      if (Out.Chunks.size() >= length || at < movi.Data || at + 8 + Out.FrameBytes > movi.End()) return false;
      Out.Chunks.push_back(at);
    }
  }
  // The stream header counts what the index lists: a header that claims
  // other frames is a file the decoders' rules are for.
  return !Out.Chunks.empty() && Out.Chunks.size() == length;
}

}  // namespace kv
