// JPEG writer: libjpeg's compressor over a stream, with the record's markers
// written back after the tables.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/formats/codec_failure.h"
#include "imaging/formats/jpeg.h"
#include "imaging/formats/jpeg_glue.h"
#include "imaging/formats/jpeg_strip_code.h"
#include "imaging/model/parallel_rows.h"
#include "platform/rtl/exceptions.h"

#include <jpegint.h>

namespace kv {

namespace {

struct TJpegEncoder {
  jpeg_compress_struct Info{};
  TJpegErrorMgr Err;
  TJpegDestMgr Dst;
  std::unique_ptr<uint8_t[]> Buffer{new uint8_t[kJpegBufferSize]};
  TStream* Stream = nullptr;
  ~TJpegEncoder() { jpeg_destroy_compress(&Info); }
};

struct TWriteSettings {
  J_COLOR_SPACE InSpace = JCS_EXT_BGR;
  int InComponents = 3;
  J_COLOR_SPACE Space = JCS_YCbCr;
  J_DCT_METHOD Dct = JDCT_ISLOW;
  bool Optimize = false;
  int Smoothing = 0;
  int Quality = 50;
  bool Progressive = false;
  int LumaH = 2, LumaV = 2;  // luma sampling against 1 x 1 colour, YCbCr and YCCK only
  uint16_t DpiX = 96;
  uint16_t DpiY = 96;
};

struct TWriteJob {
  const TBitmap* Bitmap = nullptr;
  uint8_t* Work = nullptr;  // one row in the input format, when the bitmap's rows cannot be used as they are
  const TIMMarkerList* Markers = nullptr;
  TProgressRec* Progress = nullptr;
};

// libjpeg writes its own JFIF and Adobe markers for the colour space of this
// write; the stored ones would be duplicates, or carry a stale density.
bool WrittenByLibrary(const TIMMarkerList& M, int32_t I) {
  const uint8_t* d = M.MarkerData(I);
  const int32_t n = M.MarkerLength(I);
  if (M.MarkerType(I) == JPEG_APP0) return n >= 5 && std::memcmp(d, "JFIF", 5) == 0;
  if (M.MarkerType(I) == JPEG_APP0 + 14) return n >= 5 && std::memcmp(d, "Adobe", 5) == 0;
  return false;
}

// Inverted CMYK: K = max(R, G, B) (1 when 0), C = R x 255 / K, ..., and K stored as it is.
void BgrRowToCmyk(const uint8_t* Src, uint8_t* Dst, int32_t Width) {
  for (int32_t x = 0; x < Width; ++x, Src += 3, Dst += 4) {
    const uint32_t b = Src[0], g = Src[1], r = Src[2];
    uint32_t k = std::max({r, g, b});
    if (k == 0) k = 1;
    Dst[0] = uint8_t(r * 255 / k);
    Dst[1] = uint8_t(g * 255 / k);
    Dst[2] = uint8_t(b * 255 / k);
    Dst[3] = uint8_t(k);
  }
}

// A set bit is white.
void BitRowToBgr(const uint8_t* Src, uint8_t* Dst, int32_t Width) {
  for (int32_t x = 0; x < Width; ++x, Dst += 3) Dst[0] = Dst[1] = Dst[2] = (Src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
}

// The settings of this write on a fresh compressor of Width x Height.
// libjpeg calls only: an error longjmps past it to the caller's setjmp.
void Configure(jpeg_compress_struct& I, const TWriteSettings& W, JDIMENSION Width, JDIMENSION Height) {
  I.image_width = Width;
  I.image_height = Height;
  I.input_components = W.InComponents;
  I.in_color_space = W.InSpace;
  jpeg_set_defaults(&I);
  jpeg_set_colorspace(&I, W.Space);
  if (W.Space == JCS_YCbCr || W.Space == JCS_YCCK)
    for (int c = 0; c < I.num_components; ++c) {
      // Y and, in YCCK, K carry the detail; the colour components are sampled once a block of LumaH x LumaV.
      const bool luma = c == 0 || c == 3;
      I.comp_info[c].h_samp_factor = luma ? W.LumaH : 1;
      I.comp_info[c].v_samp_factor = luma ? W.LumaV : 1;
    }
  I.density_unit = 1;
  I.X_density = W.DpiX;
  I.Y_density = W.DpiY;
  I.dct_method = W.Dct;
  I.optimize_coding = W.Optimize;
  I.smoothing_factor = W.Smoothing;
  jpeg_set_quality(&I, W.Quality, TRUE);
  if (W.Progressive) jpeg_simple_progression(&I);
}

void WriteMarkers(jpeg_compress_struct& I, const TIMMarkerList& M) {
  for (int32_t i = 0; i < M.Count(); ++i)
    if (!WrittenByLibrary(M, i))
      jpeg_write_marker(&I, M.MarkerType(i), M.MarkerData(i), unsigned(M.MarkerLength(i)));
}

// libjpeg calls only; a libjpeg error longjmps back here.
bool CompressC(TJpegEncoder* E, const TWriteSettings* W, TWriteJob* J) {
  E->Info.err = InitJpegErrorMgr(E->Err);
  if (setjmp(E->Err.Jump)) return false;
  jpeg_compress_struct& I = E->Info;
  jpeg_create_compress(&I);
  AttachJpegDest(&I, E->Dst, *E->Stream, E->Buffer.get());
  const TBitmap& B = *J->Bitmap;
  Configure(I, *W, JDIMENSION(B.Width()), JDIMENSION(B.Height()));
  jpeg_start_compress(&I, TRUE);
  WriteMarkers(I, *J->Markers);
  const bool bits = B.PixelFormat() == pf1bit;
  const bool cmyk = W->InSpace == JCS_CMYK;
  for (int32_t y = 0; y < B.Height() && !J->Progress->Failed(); ++y) {
    auto* row = const_cast<uint8_t*>(static_cast<const uint8_t*>(B.ScanLine(y)));
    if (bits) {
      BitRowToBgr(row, J->Work + (cmyk ? size_t(B.Width()) * 4 : 0), B.Width());
      row = J->Work + (cmyk ? size_t(B.Width()) * 4 : 0);
    }
    if (cmyk) {
      BgrRowToCmyk(row, J->Work, B.Width());
      row = J->Work;
    }
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&I, rows, 1);
    J->Progress->CodecRow();
  }
  if (!J->Progress->Failed()) jpeg_finish_compress(&I);
  return true;
}

// ---- Strips on every core ----
// Colour conversion, subsampling, the DCT and most of the Huffman coding of
// a large picture run on every core, strip by strip, each strip on a
// compressor of its own whose blocks are taken before its coder sees them.
// The compressor that writes the file writes its headers and end; between
// them go the strips' codes, in order. A strip is a whole number of the
// compressor's row groups, so every block is the one a compressor of the
// whole picture makes: the file is the same byte for byte. Smoothing reads
// rows across a group's edge, and multi-pass writes keep the whole picture:
// those writes stay serial.

// Below this many pixels the strips cost more than they save.
constexpr int64_t kStripMinPixels = int64_t(1) << 20;
// Pixels a strip holds at least (a strip is one row group at least).
constexpr int64_t kStripPixels = int64_t(1) << 19;

// The client data of a strip's compressor.
struct TStripCapture {
  TStripCoder* Coder = nullptr;
};

boolean CaptureMcu(j_compress_ptr I, JBLOCKROW* Mcu) {
  if (!static_cast<TStripCapture*>(I->client_data)->Coder->AddMcu(Mcu)) ERREXIT(I, JERR_BAD_BUFFER_MODE);
  return TRUE;
}

void SkipFinish(j_compress_ptr) {}

// A strip's compressor writes only tables, into a small buffer used over and over.
struct TDiscardDest {
  jpeg_destination_mgr pub;
  JOCTET Buffer[4096];
};

void DiscardInit(j_compress_ptr I) {
  auto* d = reinterpret_cast<TDiscardDest*>(I->dest);
  d->pub.next_output_byte = d->Buffer;
  d->pub.free_in_buffer = sizeof d->Buffer;
}
boolean DiscardEmpty(j_compress_ptr I) {
  DiscardInit(I);
  return TRUE;
}
void DiscardTerm(j_compress_ptr) {}

struct TStripEncoder {
  jpeg_compress_struct Info{};
  TJpegErrorMgr Err;
  TDiscardDest Dst{};
  TStripCapture Capture;
  ~TStripEncoder() { jpeg_destroy_compress(&Info); }
};

bool EncodeStripC(TStripEncoder* E, const TWriteSettings* W, JDIMENSION Width, JSAMPROW* Rows, JDIMENSION Count) {
  E->Info.err = InitJpegErrorMgr(E->Err);
  if (setjmp(E->Err.Jump)) return false;
  jpeg_compress_struct& I = E->Info;
  jpeg_create_compress(&I);
  E->Dst.pub.init_destination = DiscardInit;
  E->Dst.pub.empty_output_buffer = DiscardEmpty;
  E->Dst.pub.term_destination = DiscardTerm;
  I.dest = &E->Dst.pub;
  Configure(I, *W, Width, Count);
  jpeg_start_compress(&I, TRUE);
  I.client_data = &E->Capture;
  I.entropy->encode_mcu = CaptureMcu;
  I.entropy->finish_pass = SkipFinish;
  while (I.next_scanline < Count) {
    const JDIMENSION done = I.next_scanline;
    if (jpeg_write_scanlines(&I, Rows + done, Count - done) == 0) ERREXIT(&I, JERR_TOO_LITTLE_DATA);
  }
  return true;
}

// The file's compressor: libjpeg writes the headers and the end, the strips
// the coded data in between, through its destination.
boolean SkipGroup(j_compress_ptr, JSAMPIMAGE) { return TRUE; }

bool StartFileC(TJpegEncoder* E, const TWriteSettings* W, TWriteJob* J, TScanCodes* S, int32_t* GroupRows,
                size_t* GroupBlocks) {
  E->Info.err = InitJpegErrorMgr(E->Err);
  if (setjmp(E->Err.Jump)) return false;
  jpeg_compress_struct& I = E->Info;
  jpeg_create_compress(&I);
  AttachJpegDest(&I, E->Dst, *E->Stream, E->Buffer.get());
  Configure(I, *W, JDIMENSION(J->Bitmap->Width()), JDIMENSION(J->Bitmap->Height()));
  I.raw_data_in = TRUE;
  jpeg_start_compress(&I, TRUE);
  WriteMarkers(I, *J->Markers);
  if (I.restart_interval != 0 || I.comps_in_scan > MAX_COMPS_IN_SCAN) ERREXIT(&I, JERR_NOT_COMPILED);
  I.coef->compress_data = SkipGroup;
  S->BlocksInMcu = I.blocks_in_MCU;
  S->Components = I.comps_in_scan;
  for (int b = 0; b < I.blocks_in_MCU; ++b) S->Membership[b] = I.MCU_membership[b];
  for (int ci = 0; ci < I.comps_in_scan; ++ci) {
    const jpeg_component_info* c = I.cur_comp_info[ci];
    if (c->dc_tbl_no < 0 || c->dc_tbl_no >= NUM_HUFF_TBLS || c->ac_tbl_no < 0 || c->ac_tbl_no >= NUM_HUFF_TBLS ||
        !I.dc_huff_tbl_ptrs[c->dc_tbl_no] || !I.ac_huff_tbl_ptrs[c->ac_tbl_no])
      ERREXIT(&I, JERR_NO_HUFF_TABLE);
    S->DcTable[ci] = c->dc_tbl_no;
    S->AcTable[ci] = c->ac_tbl_no;
    S->Dc[c->dc_tbl_no] = DeriveCodes(*I.dc_huff_tbl_ptrs[c->dc_tbl_no]);
    S->Ac[c->ac_tbl_no] = DeriveCodes(*I.ac_huff_tbl_ptrs[c->ac_tbl_no]);
  }
  *GroupRows = I.max_v_samp_factor * DCTSIZE;
  // A scan of several components has one row of MCUs per group; one of a single component a row per block row.
  const int mcuRows = I.comps_in_scan > 1 ? 1 : I.cur_comp_info[0]->v_samp_factor;
  *GroupBlocks = size_t(I.MCUs_per_row) * size_t(I.blocks_in_MCU) * size_t(mcuRows);
  return true;
}

// Puts Count bytes into the destination; libjpeg calls only.
void PutBytes(jpeg_compress_struct& I, const uint8_t* Data, size_t Count) {
  while (Count > 0) {
    if (I.dest->free_in_buffer == 0 && !I.dest->empty_output_buffer(&I)) ERREXIT(&I, JERR_CANT_SUSPEND);
    const size_t n = std::min(Count, I.dest->free_in_buffer);
    std::memcpy(I.dest->next_output_byte, Data, n);
    I.dest->next_output_byte += n;
    I.dest->free_in_buffer -= n;
    Data += n;
    Count -= n;
  }
}

// Counts Groups row groups as written (the first call writes the frame and
// scan headers), then puts Count coded bytes into the destination.
bool PutCodeC(TJpegEncoder* E, int32_t Groups, int32_t GroupRows, const uint8_t* Data, size_t Count) {
  if (setjmp(E->Err.Jump)) return false;
  static JSAMPARRAY none[MAX_COMPONENTS] = {};
  for (int32_t g = 0; g < Groups; ++g)
    if (jpeg_write_raw_data(&E->Info, none, JDIMENSION(GroupRows)) == 0) ERREXIT(&E->Info, JERR_TOO_LITTLE_DATA);
  PutBytes(E->Info, Data, Count);
  return true;
}

bool FinishC(TJpegEncoder* E) {
  if (setjmp(E->Err.Jump)) return false;
  jpeg_finish_compress(&E->Info);
  return true;
}

bool StripsFit(const TBitmap& B, const TWriteSettings& W) {
  return B.PixelFormat() == pf24bit && W.InSpace == JCS_EXT_BGR && !W.Optimize && !W.Progressive &&
         W.Smoothing == 0 && int64_t(B.Width()) * B.Height() >= kStripMinPixels && KernelThreads() > 1;
}

void CompressStrips(TJpegEncoder& E, const TWriteSettings& W, TWriteJob& J) {
  const TBitmap& B = *J.Bitmap;
  auto scan = std::make_unique<TScanCodes>();
  int32_t groupRows = 0;
  size_t groupBlocks = 0;
  if (!StartFileC(&E, &W, &J, scan.get(), &groupRows, &groupBlocks)) throw EIMJpegException("JPeg corrupted file");
  const int32_t width = B.Width(), height = B.Height();
  const int32_t groups =
      int32_t(std::clamp<int64_t>(kStripPixels / (int64_t(width) * groupRows), 1, height / groupRows + 1));
  const int32_t stripRows = groups * groupRows;
  const int64_t strips = (int64_t(height) + stripRows - 1) / stripRows;
  const int32_t window = KernelThreads() + 2;
  // A strip's blocks are coded as its compressor makes them: only the codes wait for their turn.
  const size_t stripBlocks = size_t(groups) * groupBlocks;
  std::vector<TStripCode> codes(static_cast<size_t>(window));
  TFileBits file;
  int lastDc[MAX_COMPS_IN_SCAN] = {};
  const bool complete = ParallelInOrder(
      strips, window,
      [&](int64_t Strip, int32_t Slot) {
        const int32_t y0 = int32_t(Strip) * stripRows, rows = std::min(stripRows, height - y0);
        std::vector<JSAMPROW> rowPtrs(static_cast<size_t>(rows));
        for (int32_t y = 0; y < rows; ++y)
          rowPtrs[size_t(y)] = const_cast<uint8_t*>(static_cast<const uint8_t*>(B.ScanLine(y0 + y)));
        TStripCoder coder(*scan, codes[size_t(Slot)], stripBlocks);
        TStripEncoder strip;
        strip.Capture.Coder = &coder;
        if (!EncodeStripC(&strip, &W, JDIMENSION(width), rowPtrs.data(), JDIMENSION(rows)))
          throw EIMJpegException("JPeg corrupted file");
        coder.Finish();
      },
      [&](int64_t Strip, int32_t Slot) {
        const TStripCode& c = codes[size_t(Slot)];
        file.Out.clear();
        if (c.HasFirst) file.PutMcu(c.First, lastDc, *scan);
        file.PutBytes(c.Bytes.get(), c.Count);
        if (c.TailBits) file.Put(c.Tail, c.TailBits);
        for (int ci = 0; ci < scan->Components; ++ci) lastDc[ci] = c.LastDc[ci];
        const int32_t y0 = int32_t(Strip) * stripRows, y1 = std::min(y0 + stripRows, height);
        if (!PutCodeC(&E, (y1 - y0 + groupRows - 1) / groupRows, groupRows, file.Out.data(), file.Out.size()))
          throw EIMJpegException("JPeg corrupted file");
        for (int32_t y = y0; y < y1; ++y) {
          if (J.Progress->Failed()) return false;
          J.Progress->CodecRow();
        }
        return true;
      });
  if (!complete || J.Progress->Failed()) return;
  // The last byte is filled with one bits.
  file.Out.clear();
  if (file.PendingBits) file.Put(0x7F, 7);
  if (!PutCodeC(&E, 0, groupRows, file.Out.data(), file.Out.size()) || !FinishC(&E)) throw EIMJpegException("JPeg corrupted file");
}

TWriteSettings SettingsOf(const TIOParamsVals& P) {
  TWriteSettings w;
  switch (P.JpegColorSpace) {
    case 1: w.Space = JCS_GRAYSCALE; break;
    case 2: w.Space = JCS_YCbCr; break;
    case 3: w.Space = JCS_CMYK, w.InSpace = JCS_CMYK, w.InComponents = 4; break;
    case 4: w.Space = JCS_YCCK, w.InSpace = JCS_CMYK, w.InComponents = 4; break;
    default: w.Space = JCS_RGB; break;
  }
  switch (P.JpegDctMethod) {
    case 1: w.Dct = JDCT_IFAST; break;
    case 2: w.Dct = JDCT_FLOAT; break;
    default: w.Dct = JDCT_ISLOW; break;
  }
  w.Optimize = P.JpegOptimalHuffman;
  w.Smoothing = std::clamp(P.JpegSmoothing, 0, 100);
  w.Quality = std::clamp(P.JpegQuality, 1, 100);
  w.Progressive = P.JpegProgressive;
  w.LumaH = P.JpegSampling == 2 || P.JpegSampling == 3 ? 1 : 2;
  w.LumaV = P.JpegSampling == 1 || P.JpegSampling == 2 ? 1 : 2;
  // The JFIF density field is 16 bits.
  w.DpiX = uint16_t(std::clamp(P.DpiX > 0 ? P.DpiX : IODefaultDpi(), 1, 65535));
  w.DpiY = uint16_t(std::clamp(P.DpiY > 0 ? P.DpiY : IODefaultDpi(), 1, 65535));
  return w;
}

}  // namespace

void WriteJpegStream(TStream& S, const TBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  try {
    if (Bitmap.Empty() || (Bitmap.PixelFormat() != pf24bit && Bitmap.PixelFormat() != pf1bit) ||
        Bitmap.Width() > JPEG_MAX_DIMENSION || Bitmap.Height() > JPEG_MAX_DIMENSION) {
      Progress.Fail();
      return;
    }
    for (int32_t i = 0; i < Params.JpegMarkers.Count(); ++i)
      if (Params.JpegMarkers.MarkerLength(i) > TIMMarkerList::MaxMarkerLength) {
        Progress.Fail();
        return;
      }
    const TWriteSettings w = SettingsOf(Params);
    std::unique_ptr<uint8_t[]> work;
    if (w.InSpace == JCS_CMYK || Bitmap.PixelFormat() == pf1bit)
      work.reset(new uint8_t[size_t(Bitmap.Width()) * 7]);
    TJpegEncoder e;
    e.Stream = &S;
    TWriteJob job;
    job.Bitmap = &Bitmap;
    job.Work = work.get();
    job.Markers = &Params.JpegMarkers;
    job.Progress = &Progress;
    Progress.StartCodec(Bitmap.Height());
    if (StripsFit(Bitmap, w)) CompressStrips(e, w, job);
    else if (!CompressC(&e, &w, &job)) throw EIMJpegException("JPeg corrupted file");
  } catch (...) {
    FailCodecOnException(Progress);
  }
}

}  // namespace kv
