// The format parameters dialog: pages, working values, the preview and the
// dialog's maker for the I/O component.
#include "imaging/views/io_previews.h"

#include "imaging/formats/file_types.h"
#include "imaging/model/nul_stream.h"
#include "imaging/processing/colour_convert.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/strings.h"
#include "platform/ui/application.h"

namespace kv {

namespace {
std::string Bytes(int64_t N) { return IntToStr(N) + " bytes"; }
// ItemIndex is negative when no entry is selected; the previous working value is kept then.
int32_t IndexOr(const TComboBox* C, int32_t Old) { return C->ItemIndex() >= 0 ? C->ItemIndex() : Old; }
}  // namespace

TfIOPreviews::TfIOPreviews(TComponent* AOwner) : TForm(AOwner) {
  // Both helpers are parented to the form, so the form frees them.
  FIO = new TImagerIO(this);
  FIO->SetStreamHeaders(false);
  FIO->OnProgress = [this](TObject* Sender, int32_t Per) { Progress(Sender, Per); };
  FProc = new TImagerProc(this);
  FProc->SetAutoUndo(false);
  BuildControls();
}

TfIOPreviews::~TfIOPreviews() = default;

// Bit 2 adds the page of the record's file type, or nothing when the record is missing or its type
// has no page. For example, 2 with a GIF record gives 18. Only exactly 2 with no matching page
// fails, because then no tab could be shown.
bool TfIOPreviews::SetupPages(int32_t Pages) {
  FPages = Pages;
  if (Pages & 2) FPages |= FParams ? PageBitOfFileType(FParams->FileType) : 0;
  return !(Pages == 2 && FPages == 2);
}

int32_t TfIOPreviews::ActivePageKind() const {
  // Sheets is ordered by page kind, so the index found is the page kind.
  for (int32_t i = 0; i < kIOPreviewPageCount; ++i)
    if (PageControl1->ActivePage() == Sheets[static_cast<size_t>(i)]) return i;
  return -1;
}

// ---- activation and page change ----

void TfIOPreviews::FormShow(TObject*) {
  LockButton->SetDown(FDefaultLockPreview);
  // While locked, previews follow each edit, so the manual preview button is only enabled when
  // unlocked.
  PreviewButton->SetEnabled(!LockButton->Down());
  TTabSheet* first = nullptr;
  for (int32_t i = 0; i < kIOPreviewPageCount; ++i) {
    TTabSheet* s = Sheets[static_cast<size_t>(i)];
    // Bit 1 shows every tab; otherwise each tab needs its own page bit.
    s->SetTabVisible((FPages & 1) != 0 || (FPages & PageBit(i)) != 0);
    if (!first && s->TabVisible()) first = s;
  }
  // Handlers that check FUpdating ignore what the tab switch fires. If no tab is visible, the
  // active page is null and later steps see page -1.
  FUpdating = true;
  PageControl1->SetActivePage(first);
  FUpdating = false;
  if (FParams) FValues.Load(*FParams);
  FillPage(ActivePageKind());
  Imager1->Fit();
  Application->ProcessMessages();
  // Runs after the fit and the message pump so the preview is computed with the source already
  // laid out.
  PageChange(PageControl1);
}

void TfIOPreviews::PageChange(TObject*) {
  FUpdating = true;
  // The working values are reloaded from the record, so edits not yet applied on the previous page
  // are dropped when tabs change.
  if (FParams) FValues.Load(*FParams);
  FillPage(ActivePageKind());
  FUpdating = false;
  ComputePreview(Imager2);
  // The page now matches the record, so there is nothing to apply.
  ApplyButton->SetEnabled(false);
}

void TfIOPreviews::ShowOriginalSize(int32_t Page) {
  if (Page < 0) return;
  const TBitmap& b = Imager1->Bitmap();
  const int64_t bits = b.PixelFormat() == pf1bit ? 1 : 24;
  // Size of an uncompressed bitmap with rows padded to 32 bits. For example, 100 pixels wide at 24
  // bits gives (2400+31)/32 = 75 words, or 300 bytes per row; 50 rows give 15000 bytes.
  const int64_t size = (bits * b.Width() + 31) / 32 * 4 * b.Height();
  Sizes[static_cast<size_t>(Page)].Original->SetCaption(Bytes(size));
}

void TfIOPreviews::FillPage(int32_t Page) {
  // The previous flag is restored rather than cleared, so a fill inside FormShow or PageChange
  // keeps their guard on while controls fire their change events.
  const bool was = FUpdating;
  FUpdating = true;
  const TIOPreviewValues& v = FValues;
  switch (Page) {
    case ppJPEG:
      Jpeg.Quality->SetText(IntToStr(v.JpegQuality));
      Jpeg.QualityTrack->SetPosition(v.JpegQuality);
      Jpeg.Photometric->SetItemIndex(v.JpegColorSpace);
      Jpeg.Sampling->SetItemIndex(v.JpegSampling);
      Jpeg.DctMethod->SetItemIndex(v.JpegDctMethod);
      Jpeg.OptimalHuffman->SetChecked(v.JpegOptimalHuffman);
      Jpeg.Smoothing->SetText(IntToStr(v.JpegSmoothing));
      Jpeg.Progressive->SetChecked(v.JpegProgressive);
      break;
    case ppTIFF:
      Tiff.Compression->SetItemIndex(v.TiffCompression);
      Tiff.ImageIndex->SetText(IntToStr(v.TiffImageIndex));
      Tiff.Colors->SetItemIndex(v.TiffColors);
      Tiff.Photometric->SetItemIndex(v.TiffPhotometric);
      Tiff.XPos->SetText(IntToStr(v.TiffXPos));
      Tiff.YPos->SetText(IntToStr(v.TiffYPos));
      Tiff.Name->SetText(v.TiffDocumentName);
      Tiff.Description->SetText(v.TiffImageDescription);
      Tiff.PageName->SetText(v.TiffPageName);
      Tiff.PageNumber->SetText(IntToStr(v.TiffPageNumber));
      Tiff.PageCount->SetText(IntToStr(v.TiffPageCount));
      break;
    case ppGIF:
      Gif.ImageIndex->SetText(IntToStr(v.GifImageIndex));
      Gif.Colors->SetItemIndex(v.GifColors);
      Gif.Transparent->SetChecked(v.GifTransparent);
      Gif.TransparentColor->SetEnabled(v.GifTransparent);
      Gif.TransparentColor->SetColor(PixelToTColor(v.GifTransparentColor));
      Gif.Interlaced->SetChecked(v.GifInterlaced);
      Gif.Background->SetColor(PixelToTColor(v.GifBackground));
      Gif.XPos->SetText(IntToStr(v.GifXPos));
      Gif.YPos->SetText(IntToStr(v.GifYPos));
      Gif.DelayTime->SetText(IntToStr(v.GifDelayTime));
      break;
    case ppBMP:
      Bmp.Compression->SetItemIndex(v.BmpCompression);
      Bmp.Colors->SetItemIndex(v.BmpColors);
      break;
    case ppPCX:
      // Entry 1 of the PCX compression list means compressed.
      Pcx.Compression->SetItemIndex(v.PcxCompressed ? 1 : 0);
      Pcx.Colors->SetItemIndex(v.PcxColors);
      break;
    case ppPNG:
      Png.Colors->SetItemIndex(v.PngColors);
      Png.Background->SetColor(PixelToTColor(v.PngBackground));
      Png.Filter->SetItemIndex(v.PngFilter);
      Png.Interlaced->SetChecked(v.PngInterlaced);
      Png.Compression->SetItemIndex(v.PngCompression);
      break;
    case ppTGA:
      Tga.Colors->SetItemIndex(v.TgaColors);
      Tga.Background->SetColor(PixelToTColor(v.TgaBackground));
      Tga.Compressed->SetChecked(v.TgaCompressed);
      Tga.Name->SetText(v.TgaImageName);
      Tga.Description->SetText(v.TgaDescription);
      break;
    default:
      break;
  }
  ShowOriginalSize(Page);
  FUpdating = was;
}

// ---- change handlers ----

void TfIOPreviews::ValuesChanged(bool AffectsFile) {
  // Only changes to what the written file depends on recompute, and only while locked; any edit
  // enables Apply.
  if (AffectsFile && LockButton->Down()) {
    ComputePreview(Imager2);
    Imager2->Repaint();
  }
  ApplyButton->SetEnabled(true);
}

void TfIOPreviews::QualityEditChange(TObject* Sender) {
  if (FUpdating) return;
  // Unparsable text moves the track to 50.
  Jpeg.QualityTrack->SetPosition(StrToIntDef(Jpeg.Quality->Text(), 50));
  JpegChange(Sender);
}

void TfIOPreviews::QualityTrackChange(TObject* Sender) {
  // When the text already shows the position, the edit handler will not run, so JpegChange is
  // called directly. Either way it runs once per track move.
  if (FUpdating) return;
  // Writing the edit runs the edit's handler, which reads the new value.
  if (StrToIntDef(Jpeg.Quality->Text(), 50) != Jpeg.QualityTrack->Position())
    Jpeg.Quality->SetText(IntToStr(Jpeg.QualityTrack->Position()));
  else
    JpegChange(Sender);
}

template <class Read>
void TfIOPreviews::EditPage(Read ReadControls) {
  // Ignores events raised while the dialog itself fills controls.
  if (FUpdating) return;
  // Snapshot taken before the reader mutates FValues, so it can compare old and new values.
  const TIOPreviewValues old = FValues;
  ValuesChanged(ReadControls(FValues, old));
}

void TfIOPreviews::JpegChange(TObject*) {
  // Every JPEG field counts as affecting the file.
  EditPage([this](TIOPreviewValues& v, const TIOPreviewValues& old) {
    v.JpegQuality = StrToIntDef(Jpeg.Quality->Text(), 50);
    v.JpegColorSpace = static_cast<uint8_t>(IndexOr(Jpeg.Photometric, old.JpegColorSpace));
    v.JpegSampling = static_cast<uint8_t>(IndexOr(Jpeg.Sampling, old.JpegSampling));
    v.JpegDctMethod = static_cast<uint8_t>(IndexOr(Jpeg.DctMethod, old.JpegDctMethod));
    v.JpegOptimalHuffman = Jpeg.OptimalHuffman->Checked();
    v.JpegSmoothing = StrToIntDef(Jpeg.Smoothing->Text(), 0);
    v.JpegProgressive = Jpeg.Progressive->Checked();
    return v.JpegQuality != old.JpegQuality || v.JpegColorSpace != old.JpegColorSpace ||
           v.JpegSampling != old.JpegSampling ||
           v.JpegDctMethod != old.JpegDctMethod || v.JpegOptimalHuffman != old.JpegOptimalHuffman ||
           v.JpegSmoothing != old.JpegSmoothing || v.JpegProgressive != old.JpegProgressive;
  });
}

void TfIOPreviews::TiffChange(TObject* Sender) {
  EditPage([this, Sender](TIOPreviewValues& v, const TIOPreviewValues& old) {
    // Setting the other list raises TiffChange again; the flag makes that call return at once.
    // EditPage already ran only with the flag clear, so clearing it afterwards restores it.
    FUpdating = true;
    // For example, choosing 16 colours sets the photometric to palette, and choosing CMYK sets
    // colours to 16M.
    if (Sender == Tiff.Photometric)
      Tiff.Colors->SetItemIndex(TiffColorsForPhotometric(IndexOr(Tiff.Photometric, old.TiffPhotometric),
                                                         IndexOr(Tiff.Colors, old.TiffColors)));
    else if (Sender == Tiff.Colors)
      Tiff.Photometric->SetItemIndex(TiffPhotometricForColors(IndexOr(Tiff.Colors, old.TiffColors),
                                                              IndexOr(Tiff.Photometric, old.TiffPhotometric)));
    FUpdating = false;
    v.TiffCompression = static_cast<uint8_t>(IndexOr(Tiff.Compression, old.TiffCompression));
    v.TiffImageIndex = StrToIntDef(Tiff.ImageIndex->Text(), 0);
    v.TiffPhotometric = static_cast<uint8_t>(IndexOr(Tiff.Photometric, old.TiffPhotometric));
    v.TiffColors = IndexOr(Tiff.Colors, old.TiffColors);
    v.TiffXPos = StrToIntDef(Tiff.XPos->Text(), 0);
    v.TiffYPos = StrToIntDef(Tiff.YPos->Text(), 0);
    v.TiffDocumentName = Tiff.Name->Text();
    v.TiffImageDescription = Tiff.Description->Text();
    v.TiffPageName = Tiff.PageName->Text();
    v.TiffPageNumber = StrToIntDef(Tiff.PageNumber->Text(), 0);
    v.TiffPageCount = StrToIntDef(Tiff.PageCount->Text(), 0);
    // Names, positions and page numbers do not change the preview, so only these three fields
    // trigger it.
    return v.TiffCompression != old.TiffCompression || v.TiffPhotometric != old.TiffPhotometric ||
           v.TiffColors != old.TiffColors;
  });
}

void TfIOPreviews::GifChange(TObject*) {
  EditPage([this](TIOPreviewValues& v, const TIOPreviewValues& old) {
    v.GifImageIndex = StrToIntDef(Gif.ImageIndex->Text(), 0);
    v.GifColors = IndexOr(Gif.Colors, old.GifColors);
    v.GifTransparent = Gif.Transparent->Checked();
    // The transparent colour panel is usable only while transparency is checked.
    Gif.TransparentColor->SetEnabled(v.GifTransparent);
    v.GifInterlaced = Gif.Interlaced->Checked();
    v.GifXPos = StrToIntDef(Gif.XPos->Text(), 0);
    v.GifYPos = StrToIntDef(Gif.YPos->Text(), 0);
    v.GifDelayTime = StrToIntDef(Gif.DelayTime->Text(), 0);
    return v.GifColors != old.GifColors || v.GifInterlaced != old.GifInterlaced;
  });
}

void TfIOPreviews::BmpChange(TObject*) {
  EditPage([this](TIOPreviewValues& v, const TIOPreviewValues& old) {
    // Only entry 1 means compressed; no selection keeps the old value.
    v.BmpCompression = IndexOr(Bmp.Compression, old.BmpCompression) == 1 ? 1 : 0;
    v.BmpColors = IndexOr(Bmp.Colors, old.BmpColors);
    return v.BmpCompression != old.BmpCompression || v.BmpColors != old.BmpColors;
  });
}

void TfIOPreviews::PcxChange(TObject*) {
  EditPage([this](TIOPreviewValues& v, const TIOPreviewValues& old) {
    v.PcxCompressed = IndexOr(Pcx.Compression, old.PcxCompressed ? 1 : 0) == 1;
    v.PcxColors = IndexOr(Pcx.Colors, old.PcxColors);
    return v.PcxCompressed != old.PcxCompressed || v.PcxColors != old.PcxColors;
  });
}

void TfIOPreviews::PngChange(TObject*) {
  EditPage([this](TIOPreviewValues& v, const TIOPreviewValues& old) {
    v.PngColors = IndexOr(Png.Colors, old.PngColors);
    v.PngFilter = static_cast<uint8_t>(IndexOr(Png.Filter, old.PngFilter));
    v.PngInterlaced = Png.Interlaced->Checked();
    v.PngCompression = IndexOr(Png.Compression, old.PngCompression);
    return v.PngColors != old.PngColors || v.PngFilter != old.PngFilter || v.PngInterlaced != old.PngInterlaced ||
           v.PngCompression != old.PngCompression;
  });
}

void TfIOPreviews::TgaChange(TObject*) {
  EditPage([this](TIOPreviewValues& v, const TIOPreviewValues& old) {
    v.TgaColors = IndexOr(Tga.Colors, old.TgaColors);
    v.TgaCompressed = Tga.Compressed->Checked();
    v.TgaImageName = Tga.Name->Text();
    v.TgaDescription = Tga.Description->Text();
    return v.TgaColors != old.TgaColors || v.TgaCompressed != old.TgaCompressed;
  });
}

// ---- buttons ----

void TfIOPreviews::LockClick(TObject*) {
  // Locking refreshes the preview at once so it matches the current values.
  if (LockButton->Down()) ComputePreview(Imager2);
  PreviewButton->SetEnabled(!LockButton->Down());
}

void TfIOPreviews::PreviewClick(TObject*) { ComputePreview(Imager2); }

void TfIOPreviews::ApplyClick(TObject*) {
  // Only the active page's values reach the record.
  if (FParams) StoreValues(FValues, ActivePageKind(), *FParams);
  ApplyButton->SetEnabled(false);
}

void TfIOPreviews::OKClick(TObject*) {
  if (FParams) StoreValues(FValues, ActivePageKind(), *FParams);
  SetModalResult(mrOk);
}

// ---- the preview ----

void TfIOPreviews::Progress(TObject*, int32_t Per) {
  // For JPEG the divisor is 2, with base 0 while writing and 50 while reading back, so the bar
  // runs 0–50 then 50–100. For example, 60 percent of the read shows 80.
  ProgressBar1->SetPosition(Per / FProgressDivisor + FProgressBase);
}

void TfIOPreviews::SourceViewChange(TObject*, int32_t) {
  // Paint is locked so the result repaints once, after both zoom and position match the source.
  Imager2->LockPaint();
  Imager2->SetZoom(Imager1->Zoom());
  Imager2->SetViewXY(Imager1->ViewX(), Imager1->ViewY());
  Imager2->UnlockPaint();
}

void TfIOPreviews::ComputePreview(TImager* Target) {
  const int32_t page = ActivePageKind();
  // Does nothing without an active page, a target or a source picture.
  if (page < 0 || !Target || Imager1->Bitmap().Empty()) return;
  TSizeLabels& sizes = Sizes[static_cast<size_t>(page)];
  const TIOPreviewValues& v = FValues;
  TIOParamsVals& p = FIO->Params();
  // The file is written as the record would write it (resolution, markers,
  // LZW hooks ...), so that its size is the size of the real file.
  if (FParams) p.Assign(*FParams);
  FIO->AttachBitmap(&Imager1->Bitmap());
  FProgressBase = 0;
  if (page == ppJPEG) {
    FProgressDivisor = 2;
    // JPEG is written to memory and read back into the target, so the preview shows the real
    // compression loss.
    StoreValues(v, ppJPEG, p);
    TMemoryStream ms;
    FIO->WriteJpegStream(ms);
    const bool written = !FIO->Aborted();
    sizes.Compressed->SetCaption(written ? Bytes(ms.Size()) : std::string("---"));
    if (written) {
      ms.SetPosition(0);
      // The read goes into the target's bitmap, not the source.
      FIO->AttachBitmap(&Target->Bitmap());
      FProgressBase = 50;
      FIO->ReadJpegStream(ms);
    }
  } else {
    FProgressDivisor = 1;
    // Starts from the record's samples and bits, which any page without a case below keeps.
    TSampleBits sb{p.SamplesPerPixel, p.BitsPerSample};
    switch (page) {
      case ppTIFF:
        p.TiffCompression = v.TiffCompression;
        p.TiffPhotometric = v.TiffPhotometric;
        sb = TiffSampleBits(v.TiffColors, v.TiffPhotometric);
        break;
      case ppGIF:
        // GIF writes one sample of GifColors+1 bits, for example 8 bits for index 7.
        sb = {1, v.GifColors + 1};
        p.GifInterlaced = v.GifInterlaced;
        break;
      case ppBMP:
        p.BmpCompression = v.BmpCompression;
        sb = BmpSampleBits(v.BmpColors);
        break;
      case ppPCX:
        p.PcxCompressed = v.PcxCompressed;
        sb = PcxSampleBits(v.PcxColors);
        break;
      case ppPNG:
        sb = SmallSampleBits(v.PngColors);
        p.PngInterlaced = v.PngInterlaced;
        p.PngFilter = v.PngFilter;
        p.PngCompression = v.PngCompression;
        break;
      case ppTGA:
        sb = SmallSampleBits(v.TgaColors);
        p.TgaCompressed = v.TgaCompressed;
        break;
      default:
        break;
    }
    p.SamplesPerPixel = sb.Samples;
    p.BitsPerSample = sb.Bits;
    // The file is written only to count its bytes; the shown result is the source with its colours
    // reduced.
    TNulStream counter;
    // Indexed by page kind, so the order must match the page list.
    static constexpr int32_t kTypes[kIOPreviewPageCount] = {ioJPEG, ioTIFF, ioGIF, ioBMP, ioPCX, ioPNG, ioTGA};
    FIO->SaveToStreamByType(counter, kTypes[page]);
    // An aborted write shows "---" instead of a size.
    sizes.Compressed->SetCaption(FIO->Aborted() ? std::string("---") : Bytes(counter.Size()));
    Target->Bitmap().Assign(FIO->Bitmap());
    ReduceColors(Target, page);
  }
  // Detached so the I/O component keeps no pointer to a bitmap the imagers own.
  FIO->AttachBitmap(nullptr);
  Target->Update();
  ProgressBar1->SetPosition(0);
  // Keeps the result scrolled and zoomed like the source.
  if (Target == Imager2) SourceViewChange(Imager1, 1);
}

// ---- the maker for the I/O component ----

namespace {
// Dialog handed to the I/O component: it owns a form made without an owner and passes page setup,
// the form and Execute through to it.
class TIOPreviewsShowing : public TIOPreviewsDialog {
 public:
  TIOPreviewsShowing(TImagerIO& IO, TIOParamsVals& Params, std::unique_ptr<TBitmap> Source)
      : FForm(new TfIOPreviews(nullptr)) {
    FForm->SetDefaultLockPreview(IO.PreviewsParams().Contains(ioppDefaultLockPreview));
    FForm->SetParams(&Params);
    FForm->SetLanguage(IO.MsgLanguage());
    if (IO.PreviewFont()) FForm->SetFont(*IO.PreviewFont());
    // The source picture is optional; without one, the preview code returns early on the empty
    // bitmap.
    if (Source) FForm->Imager1->Bitmap().Assign(Source.get());
    FForm->Imager1->Update();
  }
  bool SetupPages(int32_t Pages) override { return FForm->SetupPages(Pages); }
  TForm* Form() override { return FForm.get(); }
  bool Execute() override { return FForm->Execute(); }

 private:
  std::unique_ptr<TfIOPreviews> FForm;
};
}  // namespace

void InstallIOPreviewsDialog() {
  // Each request makes a new dialog around the given I/O component, record and source.
  SetIOPreviewsDialogMaker([](TImagerIO& IO, TIOParamsVals& Params, std::unique_ptr<TBitmap> Source) {
    return std::unique_ptr<TIOPreviewsDialog>(std::make_unique<TIOPreviewsShowing>(IO, Params, std::move(Source)));
  });
}

}  // namespace kv
