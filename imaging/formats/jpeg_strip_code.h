// Baseline Huffman coding of a picture whose blocks were made strip by
// strip, as the JPEG writer makes them on every core. The coding is the
// standard's, and libjpeg's with it: a
// block is its DC difference, then runs of zeros and values in zigzag order.
// Each strip codes its blocks on its own core into bits of its own; only its
// first MCU waits for the DC values the strip before ends with. The writing
// thread codes that MCU, appends the strip's bits and stuffs the bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/formats/jpeg_glue.h"

namespace kv {

struct TBlock {
  JCOEF C[DCTSIZE2];
};

struct THuffCodes {
  uint32_t Code[256] = {};
  uint8_t Size[256] = {};
};

// The codes of a table: canonical, shortest first, as libjpeg derives them.
THuffCodes DeriveCodes(const JHUFF_TBL& T);

// What coding a block needs of the scan: for each block of an MCU its
// component (within the scan) and that component's tables.
struct TScanCodes {
  int BlocksInMcu = 0;
  int Components = 0;
  int Membership[C_MAX_BLOCKS_IN_MCU] = {};
  THuffCodes Dc[NUM_HUFF_TBLS];
  THuffCodes Ac[NUM_HUFF_TBLS];
  int DcTable[MAX_COMPS_IN_SCAN] = {};
  int AcTable[MAX_COMPS_IN_SCAN] = {};
};

// A strip's code: its first MCU as blocks, the rest as bits, and the DC
// values it ends with.
struct TStripCode {
  TBlock First[C_MAX_BLOCKS_IN_MCU];
  bool HasFirst = false;              // the strip had an MCU at all
  std::unique_ptr<uint8_t[]> Bytes;  // Size of them, Count written
  size_t Size = 0;
  size_t Count = 0;
  uint8_t Tail = 0;  // the last TailBits bits, lowest
  int TailBits = 0;
  int LastDc[MAX_COMPS_IN_SCAN] = {};
};

// Codes a strip MCU by MCU as its compressor hands them over, while they
// are still in the cache: no block of the strip is kept but its first.
class TStripCoder {
 public:
  // A strip of at most Blocks blocks into Out (whose bytes are kept for the
  // next strip when they are enough).
  TStripCoder(const TScanCodes& S, TStripCode& Out, size_t Blocks);
  // False, with nothing coded, past the blocks announced.
  bool AddMcu(const JBLOCKROW* Mcu);
  // Codes what is left of the last byte into the code's tail.
  void Finish();

 private:
  const TScanCodes& FScan;
  TStripCode& FOut;
  uint8_t* FEnd = nullptr;  // the room for one more MCU ends before here
  uint8_t* FAt = nullptr;
  uint64_t FAcc = 0;
  int FFree = 64;
};

// The file's coded data: bits appended at any bit position, a 0 byte put
// after every FF byte.
struct TFileBits {
  std::vector<uint8_t> Out;
  uint32_t Pending = 0;  // the last PendingBits bits, lowest; fewer than 8
  int PendingBits = 0;

  void PutByte(uint8_t B) {
    Out.push_back(B);
    if (B == 0xFF) Out.push_back(0);
  }
  void Put(uint32_t Value, int Size) {
    uint64_t acc = (uint64_t(Pending) << Size) | Value;
    int bits = PendingBits + Size;
    while (bits >= 8) {
      bits -= 8;
      PutByte(uint8_t(acc >> bits));
    }
    Pending = uint32_t(acc & ((1u << bits) - 1));
    PendingBits = bits;
  }
  // Codes one MCU here: the first of a strip.
  void PutMcu(const TBlock* Mcu, int* LastDc, const TScanCodes& S);
  void PutBytes(const uint8_t* Data, size_t Count) {
    Out.reserve(Out.size() + Count + Count / 64 + 16);
    const int shift = PendingBits;
    size_t i = 0;
    // Eight bytes at a time; those with an FF among them one by one.
    for (; i + 8 <= Count; i += 8) {
      uint64_t in = 0;
      for (int k = 0; k < 8; ++k) in = in << 8 | Data[i + k];
      const uint64_t word = shift ? (uint64_t(Pending) << (64 - shift)) | (in >> shift) : in;
      const uint64_t ones = ~word;
      // A byte of word is FF when its complement is 0.
      if (((ones - 0x0101010101010101ull) & ~ones & 0x8080808080808080ull) != 0) {
        for (int k = 0; k < 8; ++k) Put(Data[i + size_t(k)], 8);
        continue;
      }
      const size_t at = Out.size();
      Out.resize(at + 8);
      for (int k = 0; k < 8; ++k) Out[at + size_t(k)] = uint8_t(word >> (56 - 8 * k));
      Pending = shift ? uint32_t(in & ((1u << shift) - 1)) : 0;
    }
    for (; i < Count; ++i) Put(Data[i], 8);
  }
};

}  // namespace kv
