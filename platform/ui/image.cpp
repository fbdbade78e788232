/*
 * Shows a picture inside a graphic control, drawn at its own size, stretched, scaled to keep its
 * aspect ratio, or centred. Each setter changes one flag and repaints. The picture's change event,
 * hooked in the constructor, runs PictureChanged, which passes transparency on to the graphic,
 * fits the control to the picture under AutoSize and repaints. Paint fills with the parent's
 * colour, then draws a bitmap into the rectangle DestRect works out; graphics other than bitmaps
 * leave only the fill.
 */
#include "platform/ui/image.h"

#include "platform/ui/controls.h"

namespace kv {

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner) {
  FControlStyle.Include(csReplicatable);
  FWidth = 105;
  FHeight = 105;
  FPicture.OnChange = [this](TObject*) { PictureChanged(); };
}

// Unhooks the lambda, which holds this, before the picture member is destroyed.
TImage::~TImage() { FPicture.OnChange = nullptr; }

void TImage::PictureChanged() {
  if (TGraphic* g = FPicture.Graphic()) g->SetTransparent(FTransparent);
  // AutoSize only follows a picture with both sides positive; an empty picture keeps the current
  // bounds.
  if (FAutoSize && FPicture.Width() > 0 && FPicture.Height() > 0)
    SetBounds(FLeft, FTop, FPicture.Width(), FPicture.Height());
  Invalidate();
}

void TImage::SetStretch(bool Value) {
  if (Value == FStretch) return;
  FStretch = Value;
  Invalidate();
}

void TImage::SetCenter(bool Value) {
  if (Value == FCenter) return;
  FCenter = Value;
  Invalidate();
}

void TImage::SetProportional(bool Value) {
  if (Value == FProportional) return;
  FProportional = Value;
  Invalidate();
}

void TImage::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  PictureChanged();
}

void TImage::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  // Turning AutoSize off keeps the current size; turning it on fits the control to the picture at
  // once.
  if (Value) PictureChanged();
}

TRect TImage::DestRect() const {
  int32_t w = FPicture.Width(), h = FPicture.Height();
  const int32_t cw = ClientWidth(), ch = ClientHeight();
  // Scaling happens when Stretch is set, or when Proportional is set and the picture is larger
  // than the client on either side; a smaller picture under Proportional alone keeps its size.
  if (FStretch || (FProportional && (w > cw || h > ch))) {
    if (FProportional && w > 0 && h > 0) {
      const double aspect = static_cast<double>(w) / h;
      // A wide picture first fills the width: 200x100 in a 100x100 client gives aspect 2, so w=100
      // and h=50; if that height still overflows, the height is fitted and the width follows.
      if (w > h) {
        w = cw;
        h = static_cast<int32_t>(cw / aspect);
        if (h > ch) {
          h = ch;
          w = static_cast<int32_t>(ch * aspect);
        }
      } else {
        h = ch;
        w = static_cast<int32_t>(ch * aspect);
        if (w > cw) {
          w = cw;
          h = static_cast<int32_t>(cw / aspect);
        }
      }
    } else {
      // Plain Stretch, or a picture with a zero side, fills the whole client.
      w = cw;
      h = ch;
    }
  }
  int32_t x = 0, y = 0;
  if (FCenter) {
    // A picture larger than the client gives negative offsets, so it spills equally past both
    // edges.
    x = (cw - w) / 2;
    y = (ch - h) / 2;
  }
  return Rect(x, y, x + w, y + h);
}

void TImage::Paint() {
  TCanvas& c = Canvas();
  // Graphic controls have no background of their own: the parent's colour stands in for it.
  c.Brush().SetColor(FParent ? FParent->Color() : FColor);
  c.Brush().SetStyle(bsSolid);
  c.FillRect(ClientRect());
  auto* b = dynamic_cast<TBitmap*>(FPicture.Graphic());
  if (!b || b->Empty()) return;
  const TRect r = DestRect();
  // No scaling needed: the bitmap is drawn at its own size.
  if (r.Width() == b->Width() && r.Height() == b->Height()) c.Draw(r.Left, r.Top, *b);
  else c.StretchDraw(r, *b);
}

const TPropertyTable& TImage::PropertyTable() const {
  static const auto& table = TPropertyTable::Make<TImage>(TControl::PropertyTable(), [](auto& p) {
    p.Object("Picture", [](const TImage& i) { return const_cast<TPicture*>(&i.FPicture); }, &TImage::SetPicture);
    p.Bool("Stretch", &TImage::Stretch, &TImage::SetStretch);
    p.Bool("Center", &TImage::Center, &TImage::SetCenter);
    p.Bool("Proportional", &TImage::Proportional, &TImage::SetProportional);
    p.Bool("Transparent", &TImage::Transparent, &TImage::SetTransparent);
    p.Bool("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize);
  });
  return table;
}

}  // namespace kv
