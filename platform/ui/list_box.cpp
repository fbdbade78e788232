// The list box: lines, selection, scrolling both ways, drawn on its canvas.
#include "platform/ui/list_box.h"

#include <algorithm>

#include "platform/graphics/draw_text.h"
#include "platform/ui/scrolling.h"

namespace kv {

// ---- TListBoxStrings ----

int32_t TListBoxStrings::Count() const { return static_cast<int32_t>(FBox->FLines.size()); }

// Get, GetObject and PutObject reach the box's lines directly, but raise through Error on a bad
// index before any access.
std::string TListBoxStrings::Get(int32_t Index) const {
  if (Index < 0 || Index >= Count()) Error("List index out of bounds (%d)", Index);
  return FBox->FLines[size_t(Index)].Text;
}

TObject* TListBoxStrings::GetObject(int32_t Index) const {
  if (Index < 0 || Index >= Count()) Error("List index out of bounds (%d)", Index);
  return FBox->FLines[size_t(Index)].Object;
}

void TListBoxStrings::PutObject(int32_t Index, TObject* AObject) {
  if (Index < 0 || Index >= Count()) Error("List index out of bounds (%d)", Index);
  FBox->FLines[size_t(Index)].Object = AObject;
}

// The string's address travels in LPARAM, and Dispatch copies the text, so the pointer only has to
// live during the Perform call. Returns the new line's index.
int32_t TListBoxStrings::Add(const std::string& S) {
  return static_cast<int32_t>(FBox->Perform(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(&S)));
}

// An index of -1 appends. Any other index outside 0..Count makes Dispatch answer LB_ERR, which is
// turned into the error here.
void TListBoxStrings::Insert(int32_t Index, const std::string& S) {
  if (FBox->Perform(LB_INSERTSTRING, static_cast<WPARAM>(Index), reinterpret_cast<LPARAM>(&S)) < 0)
    Error("List index out of bounds (%d)", Index);
}

// Checked here as well, because Dispatch would only answer LB_ERR and the result is not read.
void TListBoxStrings::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) Error("List index out of bounds (%d)", Index);
  FBox->Perform(LB_DELETESTRING, static_cast<WPARAM>(Index), 0);
}

void TListBoxStrings::Clear() { FBox->Perform(LB_RESETCONTENT, 0, 0); }

// ---- TCustomListBox ----

TCustomListBox::TCustomListBox(TComponent* AOwner) : TCustomControl(AOwner) {
  FItems = std::make_unique<TListBoxStrings>(this);
  FWidth = 121;
  FHeight = 97;
  FTabStop = true;
  FColor = clWindow;
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style |= WS_VSCROLL | WS_HSCROLL;
  Params.ExStyle |= WS_EX_CLIENTEDGE;
}

TCanvas& TCustomListBox::MeasureCanvas() {
  TCanvas& c = FMeasure.Canvas();
  c.Font().Assign(Font());
  return c;
}

// The line height is the text height of the current font, measured on a separate canvas so it is
// known without painting. Hit testing, paging and painting each divide by it, guarded to at least
// 1.
int32_t TCustomListBox::ItemHeight() const {
  return const_cast<TCustomListBox*>(this)->MeasureCanvas().TextHeight("Wg");
}

void TCustomListBox::SetItemIndex(int32_t Value) { Perform(LB_SETCURSEL, static_cast<WPARAM>(Value), 0); }

// Clamped to 0..Count-1, so the last line may stand alone at the top, and an empty list gives 0.
// Bars and repaint follow only a real change.
void TCustomListBox::SetTopIndex(int32_t Value) {
  Value = std::clamp(Value, 0, std::max(0, static_cast<int32_t>(FLines.size()) - 1));
  if (Value == FTopIndex) return;
  FTopIndex = Value;
  UpdateBars();
  Invalidate();
}

void TCustomListBox::SetTabWidth(int32_t Value) {
  Value = std::max(Value, 0);
  if (Value == FTabWidth) return;
  FTabWidth = Value;
  Invalidate();
}

int32_t TCustomListBox::ItemAtPos(TPoint Pos) const {
  const int32_t h = std::max(ItemHeight(), 1);
  if (Pos.Y < 0) return -1;
  const int32_t i = FTopIndex + Pos.Y / h;
  return i < static_cast<int32_t>(FLines.size()) ? i : -1;
}

// Does nothing before the window exists. The vertical range and page count lines, with the page
// being whole visible lines and at least 1, while the horizontal range and page count pixels. For
// example, 10 lines, a client height of 50 and a line height of 16 give range 0..9 and page 3.
void TCustomListBox::UpdateBars() {
  if (!HandleAllocated()) return;
  TScrollInfo h;
  h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  h.nMax = std::max(FHorzExtent - 1, 0);
  h.nPage = static_cast<uint32_t>(ClientWidth());
  h.nPos = FHorzPos;
  SetScrollInfo(this, SB_HORZ, h, true);
  TScrollInfo v;
  v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  v.nMax = std::max(static_cast<int32_t>(FLines.size()) - 1, 0);
  v.nPage = static_cast<uint32_t>(std::max(ClientHeight() / std::max(ItemHeight(), 1), 1));
  v.nPos = FTopIndex;
  SetScrollInfo(this, SB_VERT, v, true);
}

// Moves the pixel offset by 8 per line step and by one client width per page, or to the thumb
// position as given; other codes change nothing. The offset is clamped to
// 0..FHorzExtent-ClientWidth, so an extent no wider than the client never scrolls.
void TCustomListBox::ScrollHorz(uint16_t Code, int32_t Pos) {
  const int32_t maxPos = std::max(0, FHorzExtent - ClientWidth());
  int32_t p = FHorzPos;
  switch (Code) {
    case SB_TOP: p = 0; break;
    case SB_BOTTOM: p = maxPos; break;
    case SB_LINEUP: p -= 8; break;
    case SB_LINEDOWN: p += 8; break;
    case SB_PAGEUP: p -= ClientWidth(); break;
    case SB_PAGEDOWN: p += ClientWidth(); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: p = Pos; break;
    default: return;
  }
  p = std::clamp(p, 0, maxPos);
  if (p == FHorzPos) return;
  FHorzPos = p;
  UpdateBars();
  Invalidate();
}

// The list state is kept in LB_ messages answered here, so TListBoxStrings and SetItemIndex work
// through Perform. Every other message goes to TCustomControl.
void TCustomListBox::Dispatch(TMessage& Message) {
  auto count = [this] { return static_cast<int32_t>(FLines.size()); };
  switch (Message.Msg) {
    case LB_ADDSTRING:
      FLines.push_back(TLine{*reinterpret_cast<const std::string*>(Message.LParam), nullptr});
      Message.Result = count() - 1;
      UpdateBars();
      Invalidate();
      return;
    case LB_INSERTSTRING: {
      int32_t i = static_cast<int32_t>(Message.WParam);
      if (i == -1) i = count();
      if (i < 0 || i > count()) {
        Message.Result = LB_ERR;
        return;
      }
      FLines.insert(FLines.begin() + i, TLine{*reinterpret_cast<const std::string*>(Message.LParam), nullptr});
      // The selection stays on its line when a line is inserted at or above it.
      if (FItemIndex >= i) ++FItemIndex;
      Message.Result = i;
      UpdateBars();
      Invalidate();
      return;
    }
    case LB_DELETESTRING: {
      const int32_t i = static_cast<int32_t>(Message.WParam);
      if (i < 0 || i >= count()) {
        Message.Result = LB_ERR;
        return;
      }
      FLines.erase(FLines.begin() + i);
      // Deleting the selected line clears the selection, and deleting a line above it moves the
      // index up by one. The result is the remaining count.
      if (FItemIndex == i) FItemIndex = -1;
      else if (FItemIndex > i) --FItemIndex;
      FTopIndex = std::clamp(FTopIndex, 0, std::max(0, count() - 1));
      Message.Result = count();
      UpdateBars();
      Invalidate();
      return;
    }
    case LB_RESETCONTENT:
      FLines.clear();
      FItemIndex = -1;
      FTopIndex = 0;
      UpdateBars();
      Invalidate();
      return;
    case LB_SETCURSEL: {
      const int32_t i = static_cast<int32_t>(Message.WParam);
      // Any index out of range, -1 included, clears the selection; no Click is raised here.
      FItemIndex = i >= 0 && i < count() ? i : -1;
      Message.Result = FItemIndex;
      Invalidate();
      return;
    }
    case LB_GETCURSEL: Message.Result = FItemIndex; return;
    case LB_GETCOUNT: Message.Result = count(); return;
    case LB_GETTOPINDEX: Message.Result = FTopIndex; return;
    case LB_GETHORIZONTALEXTENT: Message.Result = FHorzExtent; return;
    case LB_SETHORIZONTALEXTENT:
      // A negative extent counts as 0, and the current offset is clamped again to the new extent.
      FHorzExtent = std::max(static_cast<int32_t>(Message.WParam), 0);
      FHorzPos = std::clamp(FHorzPos, 0, std::max(0, FHorzExtent - ClientWidth()));
      UpdateBars();
      Invalidate();
      return;
    case WM_HSCROLL: {
      TWMScroll s(Message);
      ScrollHorz(s.ScrollCode(), s.Pos());
      return;
    }
    case WM_VSCROLL: {
      TWMScroll s(Message);
      // SB_BOTTOM puts the last full page at the top. For example, 20 lines with a page of 3 give
      // top index 17.
      const int32_t page = std::max(ClientHeight() / std::max(ItemHeight(), 1), 1);
      switch (s.ScrollCode()) {
        case SB_TOP: SetTopIndex(0); break;
        case SB_BOTTOM: SetTopIndex(count() - page); break;
        case SB_LINEUP: SetTopIndex(FTopIndex - 1); break;
        case SB_LINEDOWN: SetTopIndex(FTopIndex + 1); break;
        case SB_PAGEUP: SetTopIndex(FTopIndex - page); break;
        case SB_PAGEDOWN: SetTopIndex(FTopIndex + page); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: SetTopIndex(s.Pos()); break;
        default: break;
      }
      return;
    }
    default:
      TCustomControl::Dispatch(Message);
  }
}

// Only a left press on a line other than the selected one changes the selection and raises Click;
// the inherited handler runs in every case.
void TCustomListBox::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (Button == mbLeft) {
    const int32_t i = ItemAtPos(TPoint{X, Y});
    if (i >= 0 && i != FItemIndex) {
      SetItemIndex(i);
      Click();
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

// The page sizes of both bars depend on the client size, so they are recomputed on each resize.
void TCustomListBox::Resize() {
  UpdateBars();
  TCustomControl::Resize();
}

// The whole client area is filled first, so the space below the last line shows the control's
// colour. Rows ItemHeight tall follow from FTopIndex until the lines or the client height run out.
void TCustomListBox::Paint() {
  TCanvas& c = Canvas();
  c.Font().Assign(Font());
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(Color());
  c.FillRect(ClientRect());
  const int32_t h = std::max(ItemHeight(), 1);
  for (int32_t i = FTopIndex, y = 0; i < static_cast<int32_t>(FLines.size()) && y < ClientHeight(); ++i, y += h)
    PaintItem(c, i, Rect(0, y, ClientWidth(), y + h), i == FItemIndex);
}

void TCustomListBox::PaintItem(TCanvas& C, int32_t Index, const TRect& R, bool Selected) {
  const uint32_t fmt = DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS;
  C.Brush().SetColor(Selected ? clHighlight : Color());
  C.FillRect(R);
  C.Font().SetColor(Selected ? clHighlightText : Font().Color());
  C.Brush().SetStyle(bsClear);
  // The text starts 2 pixels in, moved left by FHorzPos, and is as wide as the larger of the row
  // and the horizontal extent, so scrolled text is not cut at the row's width.
  TRect tr = Rect(R.Left + 2 - FHorzPos, R.Top, R.Left + std::max(R.Width(), FHorzExtent) + 2, R.Bottom);
  DrawText(C, FLines[size_t(Index)].Text, tr, fmt);
  // The brush goes back to solid so the next row's fill paints its background.
  C.Brush().SetStyle(bsSolid);
}

const TPropertyTable& TCustomListBox::PropertyTable() const {
  // Built on first use. It adds ItemIndex and TabWidth to TWinControl's property table.
  static const auto& table = TPropertyTable::Make<TCustomListBox>(TWinControl::PropertyTable(), [](auto& p) {
    p.Integer("ItemIndex", &TCustomListBox::ItemIndex, &TCustomListBox::SetItemIndex);
    p.Integer("TabWidth", &TCustomListBox::TabWidth, &TCustomListBox::SetTabWidth);
  });
  return table;
}

}  // namespace kv
