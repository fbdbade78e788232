// PNM writer: P4, P5 or P6 with the comment list in the header.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/formats/codec_failure.h"
#include "imaging/formats/pnm.h"
#include "imaging/formats/write_helpers.h"
#include "imaging/model/parallel_rows.h"
#include "imaging/model/swap_red_blue.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/idle_cores.h"

namespace kv {

namespace {

// "\n# text" for each comment; a line break inside one would end the comment
// early and put its rest into the header, so it becomes a blank.
std::string CommentBlock(const TStringList& Comments) {
  std::string out;
  for (int32_t i = 0; i < Comments.Count(); ++i) {
    std::string c = Comments.Strings(i);
    for (char& ch : c)
      if (ch == '\n' || ch == '\r') ch = ' ';
    out += "\n# " + c;
  }
  if (!out.empty()) out += '\n';
  return out;
}

}  // namespace

void WritePnmStream(TStream& S, const TBitmap& Bitmap, TIOParamsVals& Params, TProgressRec& Progress) {
  try {
    if (Bitmap.Empty()) {
      Progress.Fail();
      return;
    }
    const bool bits =
        (Params.BitsPerSample == 1 && Params.SamplesPerPixel == 1) || Bitmap.PixelFormat() == pf1bit;
    const bool gray = !bits && Params.BitsPerSample == 8 && Params.SamplesPerPixel == 1;
    std::unique_ptr<TBitmap> holder;
    TBGRPixel c0, c1;
    const TBitmap& src = bits ? OneBitPicture(Bitmap, holder, c0, c1) : TrueColourPicture(Bitmap, holder);
    const int32_t w = src.Width(), h = src.Height();

    std::string head = bits ? "P4 " : gray ? "P5 " : "P6 ";
    head += CommentBlock(Params.PnmComments) + IntToStr(w) + " " + IntToStr(h) + (bits ? "\n" : " 255\n");
    if (!CheckedWrite(S, head.data(), head.size(), Progress)) return;

    const size_t n = bits ? (size_t(w) + 7) / 8 : size_t(w) * (gray ? 1 : 3);
    // Rows go out a band of about a megabyte at a time: one write for many
    // rows, converted just before into a buffer that stays in the cache, the
    // rows of a band split over the cores other work leaves free.
    const int32_t bandRows = int32_t(std::clamp<size_t>(kPnmBandBytes / n, 1, size_t(h)));
    std::vector<uint8_t> out(size_t(bandRows) * n);
    const int32_t threads = 1 + IdleCores();
    Progress.StartCodec(h);
    for (int32_t y0 = 0; y0 < h; y0 += bandRows) {
      if (Progress.Failed()) return;
      const int32_t rows = std::min(bandRows, h - y0);
      ParallelRowsUpTo(
          threads, rows,
          [&](int64_t First, int64_t Last) {
            for (int64_t i = First; i < Last; ++i) {
              const auto* s = static_cast<const uint8_t*>(src.ScanLine(int32_t(y0 + i)));
              uint8_t* d = out.data() + size_t(i) * n;
              if (bits) {
                for (size_t k = 0; k < n; ++k) d[k] = uint8_t(~s[k]);  // a set bit is black in the file
              } else if (gray) {
                for (int32_t x = 0; x < w; ++x, s += 3) d[x] = GrayLevel(s[2], s[1], s[0]);
              } else {
                SwapRedBlue(d, s, w);
              }
            }
          },
          int64_t(n) * 2);
      if (!CheckedWrite(S, out.data(), size_t(rows) * n, Progress)) return;
      for (int32_t i = 0; i < rows; ++i) {
        if (i > 0 && Progress.Failed()) return;
        Progress.CodecRow();
      }
    }
  } catch (...) {
    FailCodecOnException(Progress);
  }
}

}  // namespace kv
