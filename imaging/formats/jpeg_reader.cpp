// JPEG reader: libjpeg's decompressor over a stream, scaled decoding, and
// the file's markers kept for writing back.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/formats/codec_failure.h"
#include "imaging/formats/jpeg.h"
#include "imaging/formats/jpeg_glue.h"
#include "imaging/formats/jpeg_quality.h"
#include "imaging/model/parallel_rows.h"
#include "platform/graphics/pixel_prefault.h"

namespace kv {

namespace {

// The 12-byte stream header: "JFIF", a 32-bit zero, the payload length
// (little-endian). With it the stream is left after the payload, and the
// JPEG is read within it; returns where the payload ends, or -1 without a
// header (the position is then unchanged).
int64_t SkipStreamHeader(TStream& S) {
  const int64_t pos = S.Position();
  uint8_t h[12];
  if (S.Read(h, 12) == 12 && std::memcmp(h, "JFIF", 5) == 0)
    return pos + 12 + (int64_t(h[8]) | int64_t(h[9]) << 8 | int64_t(h[10]) << 16 | int64_t(h[11]) << 24);
  S.SetPosition(pos);
  return -1;
}

// Owns one decompressor; destroyed whatever happened to it.
struct TJpegDecoder {
  jpeg_decompress_struct Info{};
  TJpegErrorMgr Err;
  TJpegSourceMgr Src;
  jpeg_progress_mgr Monitor{};
  std::unique_ptr<uint8_t[]> Buffer{new uint8_t[kJpegBufferSize]};
  TStream* Stream = nullptr;
  ~TJpegDecoder() { jpeg_destroy_decompress(&Info); }
};

// Where decoded rows go.
struct TRowJob {
  uint8_t* Base = nullptr;  // top row of the bitmap
  ptrdiff_t Stride = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  uint8_t* Cmyk = nullptr;  // work rows of a CMYK image, else null
  TProgressRec* Progress = nullptr;
  int32_t Done = 0;
};

void LimitScans(j_common_ptr Info) {
  if (Info->is_decompressor && reinterpret_cast<j_decompress_ptr>(Info)->input_scan_number > kJpegMaxScans)
    ERREXIT(Info, JERR_BAD_PROGRESSION);
}

// The functions below call libjpeg and nothing else that could need
// unwinding: a libjpeg error longjmps back to their setjmp.

bool ReadHeaderC(TJpegDecoder* D) {
  D->Info.err = InitJpegErrorMgr(D->Err);
  if (setjmp(D->Err.Jump)) return false;
  jpeg_create_decompress(&D->Info);
  D->Info.mem->max_memory_to_use = long(JpegMemoryLimit);
  D->Monitor.progress_monitor = LimitScans;
  D->Info.progress = &D->Monitor;
  AttachJpegSource(&D->Info, D->Src, *D->Stream, D->Buffer.get());
  jpeg_save_markers(&D->Info, JPEG_COM, 0xFFFF);
  for (int m = 0; m < 16; ++m) jpeg_save_markers(&D->Info, JPEG_APP0 + m, 0xFFFF);
  jpeg_read_header(&D->Info, TRUE);
  return true;
}

bool CalcOutputC(TJpegDecoder* D) {
  if (setjmp(D->Err.Jump)) return false;
  jpeg_calc_output_dimensions(&D->Info);
  return true;
}

bool StartC(TJpegDecoder* D) {
  if (setjmp(D->Err.Jump)) return false;
  jpeg_start_decompress(&D->Info);
  return true;
}

// Inverted CMYK as Adobe stores it (and our writer too): R = C x K / 255.
void CmykRowToBgr(const uint8_t* Src, uint8_t* Dst, int32_t Width) {
  for (int32_t x = 0; x < Width; ++x, Src += 4, Dst += 3) {
    const uint32_t k = Src[3];
    Dst[0] = uint8_t(Src[2] * k / 255);
    Dst[1] = uint8_t(Src[1] * k / 255);
    Dst[2] = uint8_t(Src[0] * k / 255);
  }
}

bool ReadRowsC(TJpegDecoder* D, TRowJob* J) {
  if (setjmp(D->Err.Jump)) return false;
  const int32_t batch = std::clamp(D->Info.rec_outbuf_height, 1, 4);
  JSAMPROW rows[4];
  while (J->Done < J->Height && !J->Progress->Failed()) {
    const int32_t n = std::min(batch, J->Height - J->Done);
    for (int32_t i = 0; i < n; ++i)
      rows[i] = J->Cmyk ? J->Cmyk + size_t(i) * J->Width * 4 : J->Base + (J->Done + i) * J->Stride;
    const int32_t got = int32_t(jpeg_read_scanlines(&D->Info, rows, JDIMENSION(n)));
    if (got <= 0) break;
    for (int32_t i = 0; i < got; ++i) {
      if (J->Cmyk) CmykRowToBgr(rows[i], J->Base + (J->Done + i) * J->Stride, J->Width);
      ++J->Done;
      if (J->Done > J->Progress->val) J->Progress->CodecRow();
    }
  }
  return true;
}

bool FinishC(TJpegDecoder* D) {
  if (setjmp(D->Err.Jump)) return false;
  jpeg_finish_decompress(&D->Info);
  return true;
}

// ---- Strips on every core ----
// Without restart markers the coded data can only be entered at its start,
// so a strip's decoder runs the entropy decoding alone over the rows above
// its own (libjpeg's skip, which also keeps the context rows of the chroma
// upsampling exact) and decodes its own rows in full: every row comes out as
// the single decoder makes it, and the strips' dequantising, inverse DCTs and
// colour conversion run side by side. Multi-scan files, CMYK, reduced
// decoding and anything a strip decoder warns about go the serial way, which
// then reports as before.

// Below this many pixels the strips cost more than they save.
constexpr int64_t kStripMinPixels = int64_t(1) << 20;
constexpr int32_t kMaxStrips = 8;

// The first row after each strip, whole row groups of Unit rows each, the
// last Height: equal strips, as clearing the bitmap's fresh pages costs as
// much as the decoding and every strip clears its own.
std::vector<int32_t> StripEnds(int32_t Height, int32_t Unit, int32_t Count) {
  std::vector<int32_t> ends;
  const int64_t groups = (int64_t(Height) + Unit - 1) / Unit;
  for (int32_t i = 1; i < Count; ++i) {
    const auto y = int32_t(groups * i / Count * Unit);
    if (y > (ends.empty() ? 0 : ends.back()) && y < Height) ends.push_back(y);
  }
  ends.push_back(Height);
  return ends;
}

struct TStripDecoder {
  jpeg_decompress_struct Info{};
  TJpegErrorMgr Err;
  ~TStripDecoder() { jpeg_destroy_decompress(&Info); }
};

// What a strip decoder takes over from the file's decoder.
struct TStripJob {
  const uint8_t* Data = nullptr;  // the JPEG from its start marker on
  size_t Size = 0;
  const jpeg_decompress_struct* Like = nullptr;
  uint8_t* Base = nullptr;
  ptrdiff_t Stride = 0;
};

// Rows Y0 .. Y1 - 1 into the job's bitmap; true when libjpeg neither failed
// nor warned. The last strip reads on to the end of the image and gives the
// bytes consumed (Consumed may be null for the others). libjpeg calls only.
bool DecodeStripC(TStripDecoder* D, const TStripJob* J, int32_t Y0, int32_t Y1, size_t* Consumed) {
  D->Info.err = InitJpegErrorMgr(D->Err);
  if (setjmp(D->Err.Jump)) return false;
  jpeg_decompress_struct& I = D->Info;
  jpeg_create_decompress(&I);
  I.mem->max_memory_to_use = long(JpegMemoryLimit);
  jpeg_mem_src(&I, J->Data, static_cast<unsigned long>(J->Size));
  jpeg_read_header(&I, TRUE);
  I.out_color_space = J->Like->out_color_space;
  I.dct_method = J->Like->dct_method;
  I.scale_num = J->Like->scale_num;
  I.scale_denom = J->Like->scale_denom;
  jpeg_start_decompress(&I);
  if (I.output_width != J->Like->output_width || I.output_height != J->Like->output_height) return false;
  if (Y0 > 0 && jpeg_skip_scanlines(&I, JDIMENSION(Y0)) != JDIMENSION(Y0)) return false;
  JSAMPROW rows[4];
  for (int32_t y = Y0; y < Y1;) {
    const int32_t n = std::min(4, Y1 - y);
    for (int32_t i = 0; i < n; ++i) rows[i] = J->Base + (y + i) * J->Stride;
    const int32_t got = int32_t(jpeg_read_scanlines(&I, rows, JDIMENSION(n)));
    if (got <= 0) return false;
    y += got;
  }
  if (Consumed) {
    jpeg_finish_decompress(&I);
    *Consumed = J->Size - I.src->bytes_in_buffer;
  }
  return D->Err.Warnings == 0;
}

bool StripsFit(TJpegDecoder& D) {
  const jpeg_decompress_struct& I = D.Info;
  return KernelThreads() > 1 && int64_t(I.output_width) * I.output_height >= kStripMinPixels &&
         I.out_color_space == JCS_EXT_BGR && I.scale_denom == 1 && !jpeg_has_multiple_scans(&D.Info);
}

// Decodes the whole bitmap in strips from Start on; false (rows partly
// written, the stream where it was) when the serial decoder must do it.
// On success the stream is left after the bytes the image took, as the
// serial decoder leaves it.
bool DecodeStrips(TJpegDecoder& D, TStream& S, int64_t Start, int64_t Limit, TRowJob& Job) {
  const int64_t end = Limit >= 0 ? std::min(Limit, S.Size()) : S.Size();
  // A file larger than its pixels is not a plain photo: left to the serial way.
  if (end - Start <= 0 || end - Start > std::min<int64_t>(int64_t(Job.Stride) * Job.Height, INT32_MAX)) return false;
  std::unique_ptr<uint8_t[]> data(new uint8_t[size_t(end - Start)]);
  const int64_t pos = S.Position();
  S.SetPosition(Start);
  const bool read = S.Read(data.get(), int32_t(end - Start)) == int32_t(end - Start);
  S.SetPosition(pos);
  if (!read) return false;
  TStripJob job;
  job.Data = data.get();
  job.Size = size_t(end - Start);
  job.Like = &D.Info;
  job.Base = Job.Base;
  job.Stride = Job.Stride;
  const int32_t unit = D.Info.max_v_samp_factor * DCTSIZE;
  const std::vector<int32_t> ends = StripEnds(Job.Height, unit, std::min(KernelThreads(), kMaxStrips));
  const auto count = int32_t(ends.size());
  std::vector<char> ok(ends.size(), 0);
  size_t consumed = 0;
  bool failed = false;
  ParallelInOrder(
      count, count,
      [&](int64_t Strip, int32_t) {
        TStripDecoder d;
        const auto i = size_t(Strip);
        ok[i] = DecodeStripC(&d, &job, i ? ends[i - 1] : 0, ends[i], i + 1 == ends.size() ? &consumed : nullptr);
      },
      [&](int64_t Strip, int32_t) {
        const auto i = size_t(Strip);
        if (!ok[i]) return !(failed = true);
        for (int32_t y = i ? ends[i - 1] : 0; y < ends[i]; ++y) {
          if (Job.Progress->Failed()) return false;
          ++Job.Done;
          Job.Progress->CodecRow();
        }
        return true;
      });
  if (failed) return false;
  if (Job.Done == Job.Height) S.SetPosition(Start + int64_t(consumed));
  return true;
}

// JpegScale 1..4 is 1/1..1/8; 0 picks the largest reduction that still
// covers the requested Width x Height.
int32_t ScaleDenominator(const TIOParamsVals& P, JDIMENSION W, JDIMENSION H) {
  switch (P.JpegScale) {
    case 0:
      if (P.Width > 0 && P.Height > 0)
        for (int32_t d : {8, 4, 2})
          if (int64_t(W) / d >= P.Width && int64_t(H) / d >= P.Height) return d;
      return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    default: return 1;
  }
}

// The quality the file was written with, so that saving it back keeps about
// that; a file whose first component has no table leaves the record's.
void TakeQuality(const jpeg_decompress_struct& I, TIOParamsVals& P) {
  // The selectors come from the file unchecked until decoding starts.
  auto table = [&](int C) -> const JQUANT_TBL* {
    const int n = I.comp_info[C].quant_tbl_no;
    return n >= 0 && n < NUM_QUANT_TBLS ? I.quant_tbl_ptrs[n] : nullptr;
  };
  if (I.num_components < 1 || !I.comp_info) return;
  const JQUANT_TBL* luma = table(0);
  if (!luma) return;
  const JQUANT_TBL* chroma = I.num_components > 1 ? table(1) : nullptr;
  P.JpegQuality = EstimateJpegQuality(luma->quantval, chroma && chroma != luma ? chroma->quantval : nullptr);
}

// The chroma sampling of a YCbCr or YCCK file (luma against the first colour
// component); other colour spaces are not subsampled and leave the record's.
void TakeSampling(const jpeg_decompress_struct& I, TIOParamsVals& P) {
  if ((I.jpeg_color_space != JCS_YCbCr && I.jpeg_color_space != JCS_YCCK) || I.num_components < 3 || !I.comp_info)
    return;
  const jpeg_component_info& y = I.comp_info[0];
  const jpeg_component_info& c = I.comp_info[1];
  if (c.h_samp_factor <= 0 || c.v_samp_factor <= 0) return;
  const bool wide = y.h_samp_factor / c.h_samp_factor >= 2, tall = y.v_samp_factor / c.v_samp_factor >= 2;
  P.JpegSampling = wide ? (tall ? 0 : 1) : (tall ? 3 : 2);
}

// Fills the record from the header; false for a colour space we cannot show.
bool TakeHeader(jpeg_decompress_struct& I, TIOParamsVals& P) {
  P.BitsPerSample = 8;
  switch (I.jpeg_color_space) {
    case JCS_GRAYSCALE: P.JpegColorSpace = 1, P.SamplesPerPixel = 1, I.out_color_space = JCS_EXT_BGR; break;
    case JCS_RGB: P.JpegColorSpace = 0, P.SamplesPerPixel = 3, I.out_color_space = JCS_EXT_BGR; break;
    case JCS_YCbCr: P.JpegColorSpace = 2, P.SamplesPerPixel = 3, I.out_color_space = JCS_EXT_BGR; break;
    case JCS_CMYK: P.JpegColorSpace = 3, P.SamplesPerPixel = 4, I.out_color_space = JCS_CMYK; break;
    case JCS_YCCK: P.JpegColorSpace = 4, P.SamplesPerPixel = 4, I.out_color_space = JCS_CMYK; break;
    default: return false;
  }
  switch (P.JpegDctMethod) {
    case 1: I.dct_method = JDCT_IFAST; break;
    case 2: I.dct_method = JDCT_FLOAT; break;
    default: I.dct_method = JDCT_ISLOW; break;
  }
  // Unit 0 gives only the pixels' aspect ratio, not a resolution: such a
  // file takes the default resolution, as one without any density does, so
  // that no place shows its 1 x 1 as "1 dpi".
  if (I.density_unit == 0) {
    P.DpiX = P.DpiY = 0;
  } else if (I.density_unit == 1) {
    P.DpiX = I.X_density;
    P.DpiY = I.Y_density;
  } else if (I.density_unit == 2) {
    P.DpiX = Trunc32(I.X_density * 2.54);
    P.DpiY = Trunc32(I.Y_density * 2.54);
  }
  if (P.DpiX == 0) P.DpiX = IODefaultDpi();
  if (P.DpiY == 0) P.DpiY = IODefaultDpi();
  P.FreeColorMap();
  P.JpegProgressive = I.progressive_mode != 0;
  TakeQuality(I, P);
  TakeSampling(I, P);
  P.JpegOriginalWidth = int32_t(I.image_width);
  P.JpegOriginalHeight = int32_t(I.image_height);
  const int32_t d = ScaleDenominator(P, I.image_width, I.image_height);
  P.JpegScaleUsed = d;
  I.scale_num = 1;
  I.scale_denom = unsigned(d);
  return true;
}

void TakeMarkers(const jpeg_decompress_struct& I, TIOParamsVals& P) {
  for (jpeg_saved_marker_ptr m = I.marker_list; m; m = m->next)
    P.JpegMarkers.AddMarker(m->marker, m->data, int32_t(m->data_length));
}

// Rows the decoder never reached are cleared rather than left unset.
void ClearRowsFrom(TBitmap& B, int32_t Row) {
  for (int32_t y = std::max(Row, 0); y < B.Height(); ++y) std::memset(B.ScanLine(y), 0, size_t(B.RowBytes()));
}

// Huffman coding spends at least one bit on every block of a scan, and each
// MCU holds a block of the first scan's components: a file with fewer bits
// than MCUs cannot describe the picture, whatever its frame header says.
// Arithmetic coding can spend less, so it is not checked.
bool DataCanFillRows(const jpeg_decompress_struct& I, TStream& S, int64_t Start, int64_t Limit) {
  if (I.arith_code || I.max_h_samp_factor <= 0 || I.max_v_samp_factor <= 0) return true;
  const int64_t mcuW = int64_t(I.max_h_samp_factor) * DCTSIZE, mcuH = int64_t(I.max_v_samp_factor) * DCTSIZE;
  const int64_t mcus = (int64_t(I.image_width) + mcuW - 1) / mcuW * ((int64_t(I.image_height) + mcuH - 1) / mcuH);
  const int64_t end = Limit >= 0 ? std::min(Limit, S.Size()) : S.Size();
  return (end - Start) * 8 >= mcus;
}

// Where the data of a file cut short ran out, as JpegCutRow says it: the
// first row of MCUs the decoder found no data for. Data that ended where
// nothing more was needed (only the end marker lost) counts as whole.
int32_t CutRow(const jpeg_decompress_struct& I, const TJpegDecoder& D) {
  if (!D.Src.FakeEoi || D.Err.StarvedScan < 1 || D.Err.StarvedMcuRow < 0) return -1;
  if (D.Err.StarvedScan > 1) return int32_t(I.output_height);
#if JPEG_LIB_VERSION >= 70
  const int64_t rows = int64_t(I.max_v_samp_factor) * I.min_DCT_v_scaled_size;
#else
  const int64_t rows = int64_t(I.max_v_samp_factor) * I.min_DCT_scaled_size;
#endif
  return int32_t(std::min<int64_t>(D.Err.StarvedMcuRow * rows, I.output_height));
}

void Decode(TStream& S, TBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool ParamsOnly,
            int64_t Limit) {
  const int64_t start = FindJpegStart(S);
  if (start < 0 || (Limit >= 0 && start >= Limit)) {
    Progress.Fail();
    return;
  }
  S.SetPosition(start);
  TJpegDecoder d;
  d.Stream = &S;
  d.Src.Limit = Limit;
  const bool header = ReadHeaderC(&d);
  Params.JpegWarningCount = d.Err.Warnings;
  Params.JpegWarningCode = d.Err.LastWarning;
  if (!header && d.Err.OutOfMemory) throw EOutOfMemory();
  if (!header || !d.Src.AnyRead) throw EIMJpegException("JPeg corrupted file");
  const bool calculated = TakeHeader(d.Info, Params) && CalcOutputC(&d);
  if (!calculated && d.Err.OutOfMemory) throw EOutOfMemory();
  if (!calculated) throw EIMJpegException("JPeg corrupted file");
  Params.Width = int32_t(d.Info.output_width);
  Params.Height = int32_t(d.Info.output_height);
  if (ParamsOnly) {
    TakeMarkers(d.Info, Params);
    return;
  }
  if (!CheckImageSize(Params.Width, Params.Height)) throw EIMJpegException("JPeg corrupted file");
  if (!DataCanFillRows(d.Info, S, start, Limit)) {
    FailCodec(Progress, "Unerwartetes Dateiende: zu wenig JPEG-Daten für die Bildgröße");
    return;
  }
  Bitmap.AllocateForOverwrite(Params.Width, Params.Height, pf24bit);
  std::unique_ptr<uint8_t[]> cmyk;
  if (d.Info.out_color_space == JCS_CMYK) cmyk.reset(new uint8_t[size_t(Params.Width) * 4 * 4]);
  TRowJob job;
  job.Base = static_cast<uint8_t*>(Bitmap.ScanLine(0));
  job.Stride = Bitmap.RowBytes();
  job.Width = Params.Width;
  job.Height = Params.Height;
  job.Cmyk = cmyk.get();
  job.Progress = &Progress;
  Progress.StartCodec(Params.Height);
  // The bitmap has the picture's size now: a view can lay it out before the
  // first rows come, which on strips is only once the first strip is whole.
  if (Progress.OnProgress) Progress.OnProgress(Progress.Sender, 0);
  if (StripsFit(d) && DecodeStrips(d, S, start, Limit, job)) {
    if (job.Done < job.Height) {
      // Cancelled: as the serial way leaves it.
      ClearRowsFrom(Bitmap, job.Done);
      Progress.Fail();
    } else {
      TakeMarkers(d.Info, Params);
    }
    Bitmap.SetModified(true);
    return;
  }
  // The strips fault their own parts of the bitmap in, side by side; a helper
  // clearing pages ahead would only hold them up.
  const TPixelBlockPrefault prefault(Bitmap.Bits(), size_t(Bitmap.RowBytes()) * size_t(Params.Height),
                                     KernelThreads());
  // Rows the strips already reported are not reported again: progress
  // never goes back.
  job.Done = 0;
  const bool ok = StartC(&d) && ReadRowsC(&d, &job);
  const bool complete = ok && job.Done == job.Height;
  if (complete) TakeMarkers(d.Info, Params);
  // A file cut short (a partial download) still gives every row: the source
  // makes up the end of image with a warning and libjpeg fills what never
  // arrived with gray, so the user sees what came and the count says so.
  if (job.Done < job.Height) ClearRowsFrom(Bitmap, job.Done);
  Params.JpegCutRow = CutRow(d.Info, d);
  if (!complete || !FinishC(&d)) {
    if (d.Err.OutOfMemory) FailCodec(Progress, kOutOfMemoryText);
    Progress.Fail();
  }
  Params.JpegWarningCount = d.Err.Warnings;
  Params.JpegWarningCode = d.Err.LastWarning;
  Bitmap.SetModified(true);
}

}  // namespace

int64_t FindJpegStart(TStream& S) {
  const int64_t pos = S.Position();
  uint8_t buf[102];
  const int32_t n = S.Read(buf, sizeof buf);
  S.SetPosition(pos);
  for (int32_t i = 0; i + 2 < n; ++i)
    if (buf[i] == 0xFF && buf[i + 1] == 0xD8 && buf[i + 2] == 0xFF) return pos + i;
  return -1;
}

void ReadJpegStream(TStream& S, TBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress, bool ParamsOnly,
                    TIMMask*) {
  Params.JpegWarningCount = 0;
  Params.JpegWarningCode = 0;
  Params.JpegCutRow = -1;
  int64_t payloadEnd = -1;
  try {
    payloadEnd = SkipStreamHeader(S);
    Decode(S, Bitmap, Params, Progress, ParamsOnly, payloadEnd);
  } catch (...) {
    FailCodecOnException(Progress);
  }
  if (payloadEnd >= 0) {
    try {
      S.SetPosition(std::min(payloadEnd, S.Size()));
    } catch (...) {
      Progress.Fail();
    }
  }
}

}  // namespace kv
