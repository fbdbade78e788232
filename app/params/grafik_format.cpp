/*
 * A group box whose checklist shows either the loadable image kinds or the image-info fields,
 * chosen by Kind, with two buttons that check or clear every row. SetKind refills the list and
 * drops every check, so it must come before SetFileFormatset or SetImageInfoset. The set getters
 * and setters translate between checked rows and set members. A resize lays the list out again
 * above the buttons.
 */
#include "app/params/grafik_format.h"

#include "app/params/file_kinds.h"
#include "platform/ui/button.h"
#include "platform/ui/check_list_box.h"

namespace kv {

tgrafikformat::tgrafikformat(TComponent* AOwner) : TGroupBox(AOwner) {
  FList = new TCheckListBox(this);
  FList->SetParent(this);
  FList->SetLeft(10);
  FList->SetTop(15);
  FList->SetColor(clBtnFace);

  auto button = [this](const char* Caption, int32_t Width, int32_t Left, intptr_t Tag) {
    auto* b = new TButton(this);
    b->SetParent(this);
    b->SetCaption(Caption);
    b->SetBounds(Left, b->Top(), Width, 20);
    b->SetTag(Tag);
    b->OnClick = [this](TObject* Sender) { ButtonClick(Sender); };
    return b;
  };
  // Tag 0 makes ButtonClick check every row, and tag 1 clears every row.
  FAll = button("&Alle Markieren", 100, 10, 0);
  FNone = button("&Keine Markieren", 110, 110, 1);
  SetKind(loadablegrafik);
  PlaceParts();
}

tgrafikformat::~tgrafikformat() = default;

void tgrafikformat::SetKind(tcheckkind Value) {
  FKind = Value;
  TStrings& items = FList->Items();
  items.Clear();
  if (FKind == loadablegrafik) {
    for (int i = 0; i < kFileFormatCount; ++i) {
      const auto k = static_cast<tFileFormat>(i);
      if (ImageKinds.Contains(k)) items.Add(FileKindDescription(FileKindText(k)));
    }
  } else {
    for (int i = 0; i < kImageInfoCount; ++i) items.Add(ImageInfoText(static_cast<tImageInfo>(i)));
  }
}

tFileFormatset tgrafikformat::FileFormatset() const {
  tFileFormatset s;
  // Rows from the place of pcf onward are never read, and a shorter list, such as the image-info
  // rows, limits the scan to its own count.
  const int32_t n = std::min(FList->Items().Count(), FileKindListIndex(tFileFormat::pcf));
  for (int32_t i = 0; i < n; ++i)
    if (FList->Checked(i)) s.Include(FileKindAtListIndex(i));
  return s;
}

void tgrafikformat::SetFileFormatset(tFileFormatset Value) {
  for (int i = 0; i < kFileFormatCount; ++i) {
    const auto k = static_cast<tFileFormat>(i);
    if (!ImageKinds.Contains(k)) continue;
    const int32_t place = FileKindListIndex(k);
    // A kind whose place lies past the last row, as when the list shows image-info rows, is
    // skipped rather than checked out of range.
    if (place < FList->Items().Count()) FList->SetChecked(place, Value.Contains(k));
  }
}

tImageInfoset tgrafikformat::ImageInfoset() const {
  tImageInfoset s;
  // Row i stands for image-info value i, so the number of values bounds the scan as well as the
  // number of rows.
  const int32_t n = std::min(FList->Items().Count(), kImageInfoCount);
  for (int32_t i = 0; i < n; ++i)
    if (FList->Checked(i)) s.Include(static_cast<tImageInfo>(i));
  return s;
}

void tgrafikformat::SetImageInfoset(tImageInfoset Value) {
  for (int32_t i = 0; i < FList->Items().Count(); ++i)
    FList->SetChecked(i, i < kImageInfoCount && Value.Contains(static_cast<tImageInfo>(i)));
}

void tgrafikformat::SetOnChecklistChange(TNotifyEvent Value) {
  FOnChecklistChange = Value;
  // The stored copy lets ButtonClick fire the handler once, after it has muted the list's own
  // event.
  FList->OnClickCheck = std::move(Value);
}

void tgrafikformat::ButtonClick(TObject* Sender) {
  const bool check = static_cast<TButton*>(Sender)->Tag() == 0;
  // One change event for the whole sweep, not one per line.
  TNotifyEvent saved = std::move(FList->OnClickCheck);
  FList->OnClickCheck = nullptr;
  for (int32_t i = 0; i < FList->Items().Count(); ++i) FList->SetChecked(i, check);
  FList->OnClickCheck = std::move(saved);
  if (FOnChecklistChange) FOnChecklistChange(Sender);
}

void tgrafikformat::PlaceParts() {
  // Both buttons sit 5 pixels above the client bottom, and the list ends 20 pixels above them.
  for (TButton* b : {FAll, FNone}) b->SetTop(ClientHeight() - b->Height() - 5);
  FList->SetWidth(Width() - 20);
  FList->SetHeight(FAll->Top() - 20);
}

void tgrafikformat::Dispatch(TMessage& Message) {
  TGroupBox::Dispatch(Message);
  // The base class handles the message first, so Width and ClientHeight already hold the new size.
  if (Message.Msg == WM_SIZE) PlaceParts();
}

const TPropertyTable& tgrafikformat::PropertyTable() const {
  // The static table is built once, on the first call, on top of the group box's table.
  static const auto& table = TPropertyTable::Make<tgrafikformat>(TGroupBox::PropertyTable(), [](auto& p) {
    p.Enum("Kind", &tgrafikformat::Kind, &tgrafikformat::SetKind, {"loadablegrafik", "imageinfo"});
    p.Set("FileFormatset", &tgrafikformat::FileFormatset, &tgrafikformat::SetFileFormatset,
          {"jpg", "png", "bmp", "pcx", "gif", "tiff", "tga", "wmf", "emf", "ico", "cur", "pcf", "avi", "dxf", "imv",
           "wav", "mid", "wma", "mp3"});
    p.Set("ImageInfoset", &tgrafikformat::ImageInfoset, &tgrafikformat::SetImageInfoset,
          {"filename", "filepath", "filedate", "filesize", "filetype", "imagewidth", "imageheight", "numpixels",
           "textcomment", "resolution", "orientation"});
  });
  return table;
}

}  // namespace kv
