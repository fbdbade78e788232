#include "app/child/reduced_first_paint.h"

#include <memory>
#include <utility>

#include "app/child/child_window.h"
#include "app/layer/imager_layer.h"
#include "imaging/formats/file_types.h"
#include "imaging/formats/imager_io.h"
#include "imaging/formats/jpeg.h"
#include "imaging/model/parallel_rows.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/start_marks.h"
#include "platform/rtl/streams.h"
#include "platform/system/beside_core.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt_app.h"

namespace kv {

namespace {

// Below this many pixels the whole decode is quick enough to wait for.
constexpr int64_t kReducedFirstMinPixels = int64_t(1) << 22;
// JpegScale of a decode at an eighth of each side.
constexpr uint8_t kJpegEighth = 4;

// What the file's header says (size, resolution), with the resolution the
// metadata gives it as a load takes it; false when the header cannot be read
// (the load then says why, as ever).
bool ReadJpegHeader(const std::string& FileName, TIOParamsVals& Header) {
  try {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    TBitmap none;
    bool aborted = false;
    TProgressRec progress;
    progress.Aborted = &aborted;
    ReadJpegStream(file, none, Header, progress, true, nullptr);
    if (aborted || Header.Width <= 0 || Header.Height <= 0) return false;
    ParseJpegMetadata(Header);
    return true;
  } catch (...) {
    return false;
  }
}

// Whether the eighth is worth its decode: a large JPEG, read at the size its
// header gives (as the full load will have it), into a window a user sees.
bool ReducedFirstPays(Tchild& Child, const std::string& FileName, TIOParamsVals& Header) {
  timagerlayer& imager = *Child.imager1;
  if (RunningWithoutDisplay() || !Child.Showing()) return false;
  if (TImagerIO::LoadTypeOfExtension(FileName) != ioJPEG || imager.IOParams().JpegScale != 1) return false;
  Header.Assign(imager.IOParams());
  // A progressive file's eighth needs nearly all of its scans decoded, and
  // its load reports nothing before its last pass: the eighth would cost a
  // second decode and show only when the full picture is almost there.
  if (!ReadJpegHeader(FileName, Header) || Header.JpegProgressive) return false;
  // A load stretches a picture of two resolutions to one: another size.
  if (imager.IO()->AutoAdjustDPI() && Header.DpiX != Header.DpiY) return false;
  return int64_t(Header.Width) * Header.Height >= kReducedFirstMinPixels;
}

using TDecodedPtr = std::unique_ptr<TImagerIO::TDecoded>;

// The eighth of a file; Like gives the reading parameters (null: the defaults).
TDecodedPtr DecodeEighth(const std::string& FileName, const TIOParamsVals* Like) {
  auto d = std::make_unique<TImagerIO::TDecoded>();
  d->FileName = FileName;
  d->TypeId = ioJPEG;
  if (Like) d->Params.Assign(*Like);
  d->Params.JpegScale = kJpegEighth;
  TImagerIO::DecodeFile(*d);
  return d;
}

struct TPreparedEighth {
  std::string FileName;  // empty: none prepared
  TDecodedPtr Decoded;   // the helper's; read once it has been waited for
  TBesideTask Helper;
};

// Only the GUI thread starts and takes it.
TPreparedEighth& Prepared() {
  static TPreparedEighth p;
  return p;
}

// The eighth prepared for this file, when it is of the size the header gives.
TDecodedPtr TakePrepared(const std::string& FileName, const TIOParamsVals& Header) {
  TPreparedEighth& p = Prepared();
  if (p.FileName.empty() || ExpandFileName(p.FileName) != ExpandFileName(FileName)) return nullptr;
  p.Helper.Wait();
  TDecodedPtr d = std::move(p.Decoded);
  p.FileName.clear();
  if (!d || d->Params.JpegOriginalWidth != Header.Width || d->Params.JpegOriginalHeight != Header.Height) return nullptr;
  return d;
}

class TPaintHold {
 public:
  explicit TPaintHold(TControl& C) : FControl(C) { FControl.Perform(WM_SETREDRAW, 0, 0); }
  ~TPaintHold() { FControl.Perform(WM_SETREDRAW, 1, 0); }
  TPaintHold(const TPaintHold&) = delete;
  TPaintHold& operator=(const TPaintHold&) = delete;

 private:
  TControl& FControl;
};

// For the time of one load, the window shows the eighth: at the load's first
// progress report the bitmap has the file's size (its rows still to come),
// the window is laid out for it and the eighth is put in its place; then the
// report goes on to the window's own handler, whose message pump paints it.
// The eighth goes when the load ends, however it ends.
class TEighthDuringLoad {
 public:
  TEighthDuringLoad(Tchild& Child, TDecodedPtr Eighth, const TIOParamsVals& Header)
      : FChild(Child), FImager(*Child.imager1), FEighth(std::move(Eighth)), FHeader(nullptr) {
    FHeader.Assign(Header);
    TImagerIO& io = *FImager.IO();
    FHandler = io.OnProgress;
    io.OnProgress = [this](TObject* Sender, int32_t Percent) {
      if (FEighth) Show();
      if (FHandler) FHandler(Sender, Percent);
    };
  }
  ~TEighthDuringLoad() {
    FImager.IO()->OnProgress = std::move(FHandler);
    FImager.SetStandIn(nullptr);
  }
  TEighthDuringLoad(const TEighthDuringLoad&) = delete;
  TEighthDuringLoad& operator=(const TEighthDuringLoad&) = delete;

 private:
  void Show() {
    const TDecodedPtr eighth = std::move(FEighth);
    const TBitmap& bmp = FImager.Bitmap();
    if (bmp.Width() != FHeader.Width || bmp.Height() != FHeader.Height || bmp.PixelFormat() != pf24bit) return;
    auto standIn = std::make_unique<TBitmap>();
    standIn->TakeOver(eighth->Bitmap);
    // The resolution the load gives the view at its end, so that rulers and
    // status line show the picture's from the start.
    FImager.SetDpi(FHeader.DpiX, FHeader.DpiY);
    // Laid out whole before anything of it is painted: the rulers paint at
    // once on every change.
    TPaintHold hold(FChild);
    FImager.SetStandIn(std::move(standIn));
    FImager.PictureEdited();
    FChild.FitToPicture();
    // Rulers and status line as the picture's change gives them; the load
    // holds its own notice of the change back until it ends.
    FChild.PictureChanged();
  }

  Tchild& FChild;
  timagerlayer& FImager;
  TDecodedPtr FEighth;
  TIOParamsVals FHeader;
  TIMProgressEvent FHandler;
};

}  // namespace

void LoadPictureReducedFirst(Tchild& Child, const std::string& FileName) {
  timagerlayer& imager = *Child.imager1;
  TIOParamsVals header(nullptr);
  if (!ReducedFirstPays(Child, FileName, header)) {
    imager.LoadFromFileByExtension(FileName);
    return;
  }
  TDecodedPtr eighth = TakePrepared(FileName, header);
  if (!eighth) eighth = DecodeEighth(FileName, &imager.IOParams());
  StartMark("reduced decoded");
  if (!eighth->Ok || eighth->Bitmap.PixelFormat() != pf24bit) {
    imager.LoadFromFileByExtension(FileName);
    return;
  }
  TEighthDuringLoad shown(Child, std::move(eighth), header);
  imager.LoadFromFileByExtension(FileName);
}

void PrepareReducedFirstPaint(const std::string& FileName) {
  TPreparedEighth& p = Prepared();
  if (!p.FileName.empty() || TImagerIO::LoadTypeOfExtension(FileName) != ioJPEG || !FileExists(FileName)) return;
  p.FileName = FileName;
  // Without a thread to spare nothing is decoded ahead, and the open decodes it.
  p.Helper.Start([&p, FileName] {
    // Asked here: the first count of the cores looks for the machine's
    // topology library (a search through the library folders), and the
    // start does not wait for that. With one thread nothing decodes ahead.
    if (KernelThreads() <= 1) return;
    TIOParamsVals header(nullptr);
    if (!ReadJpegHeader(FileName, header) || header.JpegProgressive) return;  // the open shows no eighth
    p.Decoded = DecodeEighth(FileName, nullptr);
  });
}

}  // namespace kv
