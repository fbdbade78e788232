// The I/O component: attachment, properties, the dialog and the helpers that
// every read and write shares. Reads are in imager_io_read.cpp, writes in
// imager_io_write.cpp, the metafile import in imager_io_metafile.cpp.
#include "imaging/formats/imager_io.h"

#include "imaging/formats/file_types.h"
#include "imaging/formats/io_formats.h"
#include "platform/rtl/exceptions.h"

namespace kv {

namespace {
// The attachment needs a component to register for free notification. Anything else throws
// EPropertyError with the property's name.
template <typename I> TComponent* ComponentOf(I* Value, const char* Prop) {
  auto* c = dynamic_cast<TComponent*>(Value);
  if (!c) throw EPropertyError(std::string("Property ") + Prop + " needs a component");
  return c;
}

// A single maker shared by the whole program; it is empty until SetIOPreviewsDialogMaker is
// called.
TIOPreviewsDialogMaker& DialogMaker() {
  static TIOPreviewsDialogMaker maker;
  return maker;
}
}  // namespace

void SetIOPreviewsDialogMaker(TIOPreviewsDialogMaker Maker) { DialogMaker() = std::move(Maker); }
const TIOPreviewsDialogMaker& IOPreviewsDialogMaker() { return DialogMaker(); }

// The parameter records get this component as their owner.
TImagerIO::TImagerIO(TComponent* AOwner) : TComponent(AOwner), FPreviewFont(std::make_unique<TFont>()) {
  FParams = std::make_unique<TIOParamsVals>(this);
  FTWainParams = std::make_unique<TIMTWainParams>(this);
}

TImagerIO::~TImagerIO() {
  // Removes the view's callback first, since that callback captures this.
  DetachImager();
  FAviHandles.reset();
}

// ---- attaching ----

void TImagerIO::DetachImager() {
  // Clears only the callback; callers reset FAttachedImager themselves.
  if (FAttachedImager) FAttachedImager->RemoveBitmapChangeEvent(FChangeHandle);
  FChangeHandle = nullptr;
}

TBitmap* TImagerIO::Bitmap() const {
  // A TImage's picture may replace its bitmap object: take the one it holds now.
  if (FAttachedTImage) return dynamic_cast<TBitmap*>(FAttachedTImage->Picture().Graphic());
  // Yields null when the picture's graphic is not a TBitmap.
  return FBitmap;
}

void TImagerIO::SetAttachedImager(TIMViewLink* Value) {
  // Checked before detaching, so a value that is not a component throws and leaves the old
  // attachment in place.
  TComponent* component = Value ? ComponentOf(Value, "AttachedImager") : nullptr;
  DetachImager();
  FAttachedImager = Value;
  if (!Value) return;
  FBitmap = Value->GetBitmap();
  FBitmapOwner = component;
  // Lets Notification clear the target when the view is freed.
  component->FreeNotification(this);
  FAttachedTImage = nullptr;
  // The view keeps transparency itself from now on.
  FOwnMask.reset();
  FChangeHandle = Value->AddBitmapChangeEvent([this](TObject* Sender, bool Destroying) {
    BitmapChange(Sender, Destroying);
  });
}

void TImagerIO::SetAttachedTImage(TPictureHolder* Value) {
  if (!Value) {
    // Keeps the image's current bitmap as the target. FBitmapOwner stays set, so freeing the image
    // still clears it.
    if (FAttachedTImage) FBitmap = Bitmap();
    FAttachedTImage = nullptr;
    return;
  }
  TComponent* component = ComponentOf(Value, "AttachedTImage");
  DetachImager();
  FAttachedTImage = Value;
  FBitmap = &Value->Picture().Bitmap();
  FBitmapOwner = component;
  component->FreeNotification(this);
  FAttachedImager = nullptr;
}

void TImagerIO::AttachBitmap(TBitmap* Value) {
  // Passing null while a view or image is attached changes nothing.
  if (!Value && (FAttachedImager || FAttachedTImage)) return;
  DetachImager();
  FBitmap = Value;
  FBitmapOwner = nullptr;
  FAttachedImager = nullptr;
  FAttachedTImage = nullptr;
  FOwnMask.reset();
}

void TImagerIO::BitmapChange(TObject* /*Sender*/, bool Destroying) {
  if (Destroying) {
    // The view frees the record itself; its bitmap goes with it.
    FAttachedImager = nullptr;
    FChangeHandle = nullptr;
    FBitmap = nullptr;
    FBitmapOwner = nullptr;
    return;
  }
  // Follows the view to its new bitmap object.
  if (FAttachedImager) FBitmap = FAttachedImager->GetBitmap();
}

void TImagerIO::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Only the removal of the component owning the target matters here.
  if (Operation != opRemove || !AComponent || AComponent != FBitmapOwner) return;
  // Recognised by the component: by now it is no longer a view.
  if (FAttachedImager) DetachImager();
  FAttachedImager = nullptr;
  FAttachedTImage = nullptr;
  FBitmap = nullptr;
  FBitmapOwner = nullptr;
}

TIMIOViewLink* TImagerIO::IOView() const { return dynamic_cast<TIMIOViewLink*>(FAttachedImager); }

// Null unless the attached view has an alpha channel.
TIMMask* TImagerIO::ViewAlpha() const {
  return FAttachedImager && FAttachedImager->HasAlphaChannel() ? FAttachedImager->GetAlphaChannel() : nullptr;
}

bool TImagerIO::ParamsViewDpi(int32_t& DpiX, int32_t& DpiY) {
  TIMIOViewLink* view = IOView();
  // Without an I/O view, DpiX and DpiY are left untouched.
  if (!view) return false;
  DpiX = view->DpiX();
  DpiY = view->DpiY();
  return true;
}

// ---- properties ----

TColor TImagerIO::Background() const { return FAttachedImager ? FAttachedImager->Background() : FOwnBackground; }

void TImagerIO::SetBackground(TColor Value) {
  // With a view attached, the value is stored in the view, not in the component.
  if (FAttachedImager) FAttachedImager->SetBackground(Value);
  else FOwnBackground = Value;
}

void TImagerIO::SetPreviewFont(TFont* Value) { FPreviewFont->Assign(Value); }

void TImagerIO::SetAttachedImagerComponent(TComponent* Value) {
  auto* view = dynamic_cast<TIMViewLink*>(Value);
  // Null is allowed and detaches the view.
  if (Value && !view) throw EPropertyError("Property AttachedImager does not belong to this object");
  SetAttachedImager(view);
}

void TImagerIO::SetAttachedTImageComponent(TComponent* Value) {
  auto* image = dynamic_cast<TPictureHolder*>(Value);
  if (Value && !image) throw EPropertyError("Property AttachedTImage does not belong to this object");
  SetAttachedTImage(image);
}

const TPropertyTable& TImagerIO::PropertyTable() const {
  // Built once on the first call, on top of TComponent's table.
  static const auto& table = TPropertyTable::Make<TImagerIO>(TComponent::PropertyTable(), [](auto& p) {
    p.Object("AttachedImager", &TImagerIO::AttachedImagerComponent, &TImagerIO::SetAttachedImagerComponent);
    p.Object("AttachedTImage", &TImagerIO::AttachedTImageComponent, &TImagerIO::SetAttachedTImageComponent);
    p.Enum("MsgLanguage", &TImagerIO::MsgLanguage, &TImagerIO::SetMsgLanguage,
           {"msSystem", "msEnglish", "msItalian", "msGerman", "msSpanish", "msFrench", "msPortuguese", "msGreek",
            "msRussian", "msDutch", "msSwedish", "msUser"});
    p.Bool("StreamHeaders", &TImagerIO::StreamHeaders, &TImagerIO::SetStreamHeaders);
    p.Object("PreviewFont", &TImagerIO::PreviewFont, &TImagerIO::SetPreviewFont);
    p.Method("OnIOPreview");
    p.Enum("DialogsMeasureUnit", &TImagerIO::DialogsMeasureUnit, &TImagerIO::SetDialogsMeasureUnit,
           {"imduInches", "imduCm", "imduSelectableDefInches", "imduSelectableDefCm"});
    p.Bool("AutoAdjustDPI", &TImagerIO::AutoAdjustDPI, &TImagerIO::SetAutoAdjustDPI);
    p.Method("OnProgress");
    p.Integer("Background", &TImagerIO::Background, &TImagerIO::SetBackground);
    p.Set("PreviewsParams", &TImagerIO::PreviewsParams, &TImagerIO::SetPreviewsParams,
          {"ioppDefaultLockPreview", "ioppApplyButton"});
  });
  return table;
}

// ---- shared steps ----

void TImagerIO::Fail(std::string Reason) {
  // Codecs report failure through the Aborted pointer from MakeProgress, which leaves the reason
  // empty; only the component's own failures set one.
  FAborted = true;
  FAbortReason = std::move(Reason);
}

void TImagerIO::ClearMetadata() {
  FParams->IptcList.Clear();
  FParams->JpegMarkers.Clear();
  FParams->ClearExif();
  FParams->NotKept = 0;
}

void TImagerIO::FailUnknownType(std::string Reason) {
  ClearMetadata();
  FParams->FileName.clear();
  FParams->FileType = 0;
  Fail(std::move(Reason));
}

TProgressRec TImagerIO::MakeProgress(bool WithHandler) {
  TProgressRec p;
  // Without the handler, the codec still sees the aborted flag but reports no progress.
  if (WithHandler) p.OnProgress = OnProgress;
  p.Sender = this;
  // Points into the component, so the record must not outlive it. A handler's SetAborted then
  // stops the running codec, and a codec failure shows in Aborted().
  p.Aborted = &FAborted;
  return p;
}

void TImagerIO::RefreshTarget() {
  // A view repaints through PictureEdited; a plain or TImage bitmap is marked modified.
  if (FAttachedImager) FAttachedImager->PictureEdited();
  else if (TBitmap* bmp = Bitmap()) bmp->SetModified(true);  // an attached TImage repaints on OnChange
}

// ---- the rest of the interface ----

int32_t TImagerIO::GetTiffPageCount(const std::string& FileName) {
  const TIOFormat* tiff = FindIOFormat(ioTIFF);
  // Gives 0 when the format is not registered or has no counter.
  return tiff && tiff->CountImages ? tiff->CountImages(FileName) : 0;
}

int32_t TImagerIO::GetGifImageCount(const std::string& FileName) {
  const TIOFormat* gif = FindIOFormat(ioGIF);
  return gif && gif->CountImages ? gif->CountImages(FileName) : 0;
}

bool TImagerIO::ShowPreviewsDialog(int32_t Pages) {
  TBitmap* bmp = Bitmap();
  const TIOPreviewsDialogMaker& maker = IOPreviewsDialogMaker();
  if (!bmp || !maker) return false;
  // The dialog works on a copy, so the target stays unchanged.
  auto copy = std::make_unique<TBitmap>();
  copy->Assign(bmp);
  std::unique_ptr<TIOPreviewsDialog> dialog = maker(*this, *FParams, std::move(copy));
  // Gives false without a target, without a maker, or when page setup fails. OnIOPreview sees the
  // form before Execute.
  if (!dialog || !dialog->SetupPages(Pages)) return false;
  if (OnIOPreview) OnIOPreview(this, dialog->Form());
  return dialog->Execute();
}

void TImagerIO::AssignParams(const TObject* Source) {
  if (const auto* io = dynamic_cast<const TImagerIO*>(Source)) {
    // Assigning the record to itself is skipped.
    if (io != this) FParams->Assign(io->Params());
  } else if (const auto* rec = dynamic_cast<const TIOParamsVals*>(Source)) {
    if (rec != FParams.get()) FParams->Assign(*rec);
  }
}

void TImagerIO::FillBackground() {
  TBitmap* bmp = Bitmap();
  // Does nothing without a target or on an empty bitmap.
  if (!bmp || bmp->Empty()) return;
  TCanvas& c = bmp->Canvas();
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(Background());
  c.FillRect(TRect{0, 0, bmp->Width(), bmp->Height()});
  RefreshTarget();
}

}  // namespace kv
