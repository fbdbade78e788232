#include "imaging/formats/jpeg_strip_code.h"

#include <cstring>

#include <jpegint.h>

namespace kv {

namespace {

// A strip's bits, first bit highest, into a buffer sized beforehand (a
// block never takes more than kMaxBlockBytes).
constexpr size_t kMaxBlockBytes = 256;

struct TRawBits {
  uint8_t* At = nullptr;
  uint64_t Acc = 0;
  int Free = 64;  // bits of Acc not yet used; the used ones are the lowest
  void Put(uint32_t Value, int Size) {
    if (Size < Free) {
      Acc = (Acc << Size) | Value;
      Free -= Size;
      return;
    }
    const int over = Size - Free;
    const uint64_t word = (Free == 64 ? 0 : Acc << Free) | (uint64_t(Value) >> over);
    for (int i = 0; i < 8; ++i) At[i] = uint8_t(word >> (56 - 8 * i));
    At += 8;
    Acc = Value;
    Free = 64 - over;
  }
  // Writes whole bytes out; returns the bits left (Count of them, lowest).
  uint8_t Flush(int& Count) {
    int used = 64 - Free;
    while (used >= 8) {
      used -= 8;
      *At++ = uint8_t(Acc >> used);
    }
    Count = used;
    Free = 64 - used;
    return uint8_t(Acc & ((1u << used) - 1));
  }
};

void CodeBlock(TRawBits& W, const JCOEF* B, int& LastDc, const THuffCodes& Dc, const THuffCodes& Ac) {
  auto magnitude = [](int V, int& Bits) {
    const int t = V < 0 ? -V : V;
    Bits = t ? 32 - __builtin_clz(uint32_t(t)) : 0;
    return uint32_t(V < 0 ? V - 1 : V) & ((1u << Bits) - 1);
  };
  int n = 0;
  uint32_t v = magnitude(B[0] - LastDc, n);
  LastDc = B[0];
  W.Put(Dc.Code[n] << n | v, Dc.Size[n] + n);
  // The AC values in zigzag order and a bit for each that is not zero.
  int16_t z[DCTSIZE2];
  uint64_t nonzero = 0;
  for (int k = 1; k < DCTSIZE2; ++k) {
    z[k] = B[jpeg_natural_order[k]];
    nonzero |= uint64_t(z[k] != 0) << k;
  }
  int k = 0;
  while (nonzero) {
    const int next = __builtin_ctzll(nonzero);
    int run = next - k - 1;
    for (; run > 15; run -= 16) W.Put(Ac.Code[0xF0], Ac.Size[0xF0]);
    v = magnitude(z[next], n);
    const int sym = (run << 4) + n;
    W.Put(Ac.Code[sym] << n | v, Ac.Size[sym] + n);
    k = next;
    nonzero &= nonzero - 1;
  }
  if (k < DCTSIZE2 - 1) W.Put(Ac.Code[0], Ac.Size[0]);
}

// Block B of an MCU is Block(B).
template <class F>
void CodeMcu(TRawBits& W, F&& Block, int* LastDc, const TScanCodes& S) {
  for (int b = 0; b < S.BlocksInMcu; ++b) {
    const int ci = S.Membership[b];
    CodeBlock(W, Block(b), LastDc[ci], S.Dc[S.DcTable[ci]], S.Ac[S.AcTable[ci]]);
  }
}

}  // namespace

THuffCodes DeriveCodes(const JHUFF_TBL& T) {
  THuffCodes c;
  uint32_t code = 0;
  int p = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < T.bits[len] && p < 256; ++i, ++p) {
      c.Code[T.huffval[p]] = code++;
      c.Size[T.huffval[p]] = uint8_t(len);
    }
    code <<= 1;
  }
  return c;
}

TStripCoder::TStripCoder(const TScanCodes& S, TStripCode& Out, size_t Blocks) : FScan(S), FOut(Out) {
  const size_t size = Blocks * kMaxBlockBytes + 16;
  if (Out.Size < size) {
    Out.Bytes.reset(new uint8_t[size]);
    Out.Size = size;
  }
  for (int ci = 0; ci < S.Components; ++ci) Out.LastDc[ci] = 0;
  Out.HasFirst = false;
  Out.Count = 0;
  Out.TailBits = 0;
  FAt = Out.Bytes.get();
  FEnd = FAt + Blocks * kMaxBlockBytes;
}

bool TStripCoder::AddMcu(const JBLOCKROW* Mcu) {
  const auto block = [Mcu](int B) -> const JCOEF* { return Mcu[B][0]; };
  if (!FOut.HasFirst) {
    // The first MCU sets the DC values the rest are coded against; its bits
    // are coded again by the writing thread, once the DC values before it are known.
    for (int b = 0; b < FScan.BlocksInMcu; ++b) std::memcpy(FOut.First[b].C, Mcu[b][0], sizeof(TBlock));
    FOut.HasFirst = true;
    uint8_t scratch[C_MAX_BLOCKS_IN_MCU * kMaxBlockBytes + 16];
    TRawBits w;
    w.At = scratch;
    CodeMcu(w, block, FOut.LastDc, FScan);
    return true;
  }
  if (size_t(FEnd - FAt) < size_t(FScan.BlocksInMcu) * kMaxBlockBytes) return false;
  TRawBits w{FAt, FAcc, FFree};
  CodeMcu(w, block, FOut.LastDc, FScan);
  FAt = w.At;
  FAcc = w.Acc;
  FFree = w.Free;
  return true;
}

void TStripCoder::Finish() {
  TRawBits w{FAt, FAcc, FFree};
  FOut.Tail = w.Flush(FOut.TailBits);
  FOut.Count = size_t(w.At - FOut.Bytes.get());
  FAt = w.At;
  FAcc = w.Acc;
  FFree = w.Free;
}

void TFileBits::PutMcu(const TBlock* Mcu, int* LastDc, const TScanCodes& S) {
  // Cleared, once a strip: the compiler cannot see that only coded bytes are read.
  uint8_t buf[C_MAX_BLOCKS_IN_MCU * kMaxBlockBytes + 16] = {};
  TRawBits w;
  w.At = buf;
  CodeMcu(w, [Mcu](int B) { return Mcu[B].C; }, LastDc, S);
  int tail = 0;
  const uint8_t last = w.Flush(tail);
  PutBytes(buf, size_t(w.At - buf));
  if (tail) Put(last, tail);
}

}  // namespace kv
