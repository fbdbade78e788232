// A large JPEG opened into an image window is shown from an eighth-size
// decode while the ordinary load decodes it (with the load's progress and
// message pump); the full picture replaces it when the load ends, so that a
// save issued at once writes the full one.
#include <cstdlib>
#include <cstring>

#include "app/actions/main_actions.h"
#include "app/child/reduced_first_paint.h"
#include "imaging/formats/imager_io.h"
#include "imaging/formats/jpeg.h"
#include "imaging/model/parallel_rows.h"
#include "interpreter_fixture.h"
#include "platform/rtl/streams.h"
#include "platform/ui/status_bar.h"
#include "support/same_pixels.h"

namespace kv::test {
namespace {

// Large enough for the eighth (4 megapixels), in four flat quarters, so that
// the eighth looks like the whole wherever it is shown.
constexpr int32_t kSide = 2048;

TBGRPixel Quarter(int32_t X, int32_t Y) {
  if (Y < kSide / 2) return X < kSide / 2 ? TBGRPixel{0, 0, 220} : TBGRPixel{220, 0, 0};
  return X < kSide / 2 ? TBGRPixel{0, 200, 0} : TBGRPixel{200, 200, 200};
}

void WriteQuartersJpeg(const std::string& File, bool Progressive = false) {
  const auto bmp = Make24(kSide, kSide, Quarter);
  TFileStream out(File, fmCreate);
  TIOParamsVals params(nullptr);
  params.DpiX = params.DpiY = 300;
  params.JpegProgressive = Progressive;
  bool aborted = false;
  TProgressRec progress;
  progress.Aborted = &aborted;
  WriteJpegStream(out, *bmp, params, progress);
  ASSERT_FALSE(aborted);
}

// Mean absolute difference of two pf24bit pictures of one size, per channel.
double MeanDifference(const TBitmap& A, const TBitmap& B) {
  int64_t sum = 0;
  for (int32_t y = 0; y < A.Height(); ++y) {
    const auto* a = static_cast<const uint8_t*>(A.ScanLine(y));
    const auto* b = static_cast<const uint8_t*>(B.ScanLine(y));
    for (int32_t i = 0; i < A.Width() * 3; ++i) sum += std::abs(int32_t(a[i]) - int32_t(b[i]));
  }
  return double(sum) / (double(A.Width()) * A.Height() * 3);
}

class ReducedFirstPaint : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    File = Dir + "foto.jpg";
    WriteQuartersJpeg(File);
    // The picture as a plain load gives it, to compare with.
    TImagerIO io(nullptr);
    io.AttachBitmap(&Plain);
    io.LoadFromFileByExtension(File);
    ASSERT_FALSE(io.Aborted());
  }
  void TearDown() override {
    NoteKeyState(VK_ESCAPE, false);
    SetKernelThreadsSetting(0);
    InterpreterTest::TearDown();
  }
  std::string File;
  TBitmap Plain;
};

// What the window showed at the first paint of the eighth.
struct TFirstLook {
  int Paints = 0;
  bool Pumped = false;
  int32_t Width = 0, Height = 0;
  double Zoom = 0;
  TRect Bounds;
  std::string Caption, Status;
  TBitmap Rendering;
};

TEST_F(ReducedFirstPaint, TheEighthShowsInTheFullPicturesPlaceWhileTheLoadRunsAndTheFullOneReplacesIt) {
  // The eighth decoded by the open itself on one thread (the full decode
  // serial), and prepared on another thread beforehand (the full decode in
  // strips); the last run holds Escape down from the eighth's paint on.
  struct TCase {
    int32_t Threads;
    bool Prepared, Escape;
  };
  for (const TCase c : {TCase{1, false, false}, TCase{4, true, false}, TCase{1, false, true}}) {
    SCOPED_TRACE(testing::Message() << c.Threads << " threads, prepared " << c.Prepared << ", Escape " << c.Escape);
    SetKernelThreadsSetting(c.Threads);
    if (c.Prepared) PrepareReducedFirstPaint(File);
    Tchild* child = Form->newwindow();
    child->SetCaption(File);
    timagerlayer& imager = *child->imager1;
    TFirstLook first;
    imager.OnPaint = [&](TObject*) {
      if (!imager.ShowsStandIn() || first.Paints++) return;
      first.Pumped = Form->Pump;
      first.Width = imager.Bitmap().Width();
      first.Height = imager.Bitmap().Height();
      first.Zoom = imager.Zoom();
      first.Bounds = child->BoundsRect();
      first.Caption = child->Caption();
      first.Status = child->StatusBar1->SimpleText();
      first.Rendering.Assign(&imager.Rendering());
      if (c.Escape) NoteKeyState(VK_ESCAPE, true);
    };
    LoadPictureReducedFirst(*child, File);
    NoteKeyState(VK_ESCAPE, false);
    imager.OnPaint = nullptr;

    ASSERT_GE(first.Paints, 1) << "the eighth was never painted";
    // Painted by the load's own message pump: the busy state of any load,
    // in which the menus and tools refuse to run.
    EXPECT_TRUE(first.Pumped);
    EXPECT_FALSE(imager.ShowsStandIn());
    EXPECT_FALSE(imager.IO()->Aborted());
    // The full picture, exactly as a plain load gives it.
    EXPECT_TRUE(SamePixels(imager.Bitmap(), Plain));
    EXPECT_EQ(imager.IOParams().FileName, File);
    // The window was the full picture's from the eighth on: size, zoom, title, status line.
    EXPECT_EQ(first.Width, kSide);
    EXPECT_EQ(first.Height, kSide);
    child->FitToPicture();  // as the open does after the load
    EXPECT_EQ(imager.Zoom(), first.Zoom);
    EXPECT_LT(first.Zoom, 100);
    EXPECT_EQ(child->BoundsRect(), first.Bounds);
    EXPECT_EQ(child->Caption(), first.Caption);
    EXPECT_EQ(child->StatusBar1->SimpleText(), first.Status);
    // The eighth looked like the full picture in the same place.
    imager.RenderNow();
    ASSERT_EQ(first.Rendering.Width(), imager.Rendering().Width());
    ASSERT_EQ(first.Rendering.Height(), imager.Rendering().Height());
    EXPECT_LT(MeanDifference(first.Rendering, imager.Rendering()), 4.0);
    // A save issued right after the load writes the full picture.
    const std::string saved = Dir + "kopie.bmp";
    Form->OverrideChild = child;
    ASSERT_TRUE(RunLine("SAVEAS FileName=\"" + saved + "\""));
    Form->OverrideChild = nullptr;
    TBitmap back;
    TImagerIO io(nullptr);
    io.AttachBitmap(&back);
    io.LoadFromFileByExtension(saved);
    EXPECT_TRUE(SamePixels(back, Plain));
    child->Close();
    Pump();
  }
}

// A progressive file is loaded whole with no eighth before it, prepared
// or not: its eighth would cost nearly a second decode and come only with
// the load's last pass.
TEST_F(ReducedFirstPaint, AProgressiveFileShowsNoEighth) {
  const std::string file = Dir + "progressiv.jpg";
  WriteQuartersJpeg(file, true);
  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(testing::Message() << "prepared " << prepared);
    SetKernelThreadsSetting(prepared ? 4 : 1);
    if (prepared) PrepareReducedFirstPaint(file);
    Tchild* child = Form->newwindow();
    timagerlayer& imager = *child->imager1;
    bool standIn = false;
    imager.OnPaint = [&](TObject*) { standIn = standIn || imager.ShowsStandIn(); };
    LoadPictureReducedFirst(*child, file);
    imager.OnPaint = nullptr;
    EXPECT_FALSE(standIn);
    EXPECT_TRUE(imager.IOParams().JpegProgressive);
    EXPECT_EQ(imager.Bitmap().Width(), kSide);
    child->Close();
    Pump();
  }
}

// A load that stops while the eighth shows (its reader's stop flag, as a
// progress handler may set it) takes the eighth with it: the window keeps
// the picture it had, and nothing of the file stays in view.
TEST_F(ReducedFirstPaint, ALoadThatStopsLeavesNoEighthBehind) {
  Tchild* child = Form->newwindow();
  timagerlayer& imager = *child->imager1;
  const int32_t w = imager.Bitmap().Width(), h = imager.Bitmap().Height();
  bool stopped = false;
  imager.OnPaint = [&](TObject*) {
    if (!imager.ShowsStandIn() || stopped) return;
    stopped = true;
    imager.IO()->SetAborted(true);
  };
  LoadPictureReducedFirst(*child, File);
  imager.OnPaint = nullptr;
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(imager.IO()->Aborted());
  EXPECT_FALSE(imager.ShowsStandIn());
  EXPECT_EQ(imager.Bitmap().Width(), w);
  EXPECT_EQ(imager.Bitmap().Height(), h);
  child->Close();
  Pump();
}

// The close box of the window while its picture loads (the load lets
// messages through) is refused as the menus are then, with the busy message:
// the window and its load go on to the full picture.
TEST_F(ReducedFirstPaint, TheCloseBoxWhileThePictureLoadsIsRefused) {
  SetKernelThreadsSetting(1);
  (*Dialogs)->Answer(mrOk);
  Tchild* child = Form->newwindow();
  timagerlayer& imager = *child->imager1;
  bool asked = false;
  imager.OnPaint = [&](TObject*) {
    if (asked || !Form->Pump) return;
    asked = true;
    child->Perform(WM_CLOSE, 0, 0);
  };
  imager.LoadFromFileByExtension(File);
  imager.OnPaint = nullptr;
  ASSERT_TRUE(asked);
  Pump();
  EXPECT_EQ(Form->MDIChildCount(), 1);
  EXPECT_TRUE(SamePixels(imager.Bitmap(), Plain));
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].Text, kBatchBusyMessage);
  CancelFlag = false;
  child->Close();
  Pump();
}

}  // namespace
}  // namespace kv::test
