// Animated cursor files: RIFF chunks, each size checked against what is left.
#include "components/graphics/ani_file.h"

#include <algorithm>
#include <cstring>

#include "components/graphics/gif_texts.h"
#include "components/graphics/icon_list.h"
#include "components/graphics/kv_graph.h"
#include "platform/graphics/canvas.h"
#include "platform/rtl/exceptions.h"

namespace kv {

namespace {

// Every structural fault in the file raises this same read error.
[[noreturn]] void AniReadFault() { throw EReadError(SReadError); }

// Little-endian reads, as RIFF stores its numbers.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Raw keeps the eight header bytes exactly as read, so a frame can copy them into ChunkTag.
struct TChunk {
  char Id[4];
  uint32_t Size;
  uint8_t Raw[8];
};

// A chunk header at the position when a full one lies before End.
bool NextChunk(TStream& S, int64_t End, TChunk& C) {
  // Fewer than eight bytes left means the container has ended, which is not an error. A size
  // larger than what remains is.
  if (End - S.Position() < 8) return false;
  S.ReadBuffer(C.Raw, 8);
  std::memcpy(C.Id, C.Raw, 4);
  C.Size = U32(C.Raw + 4);
  if (int64_t(C.Size) > End - S.Position()) AniReadFault();  // a chunk may not run past its container
  return true;
}
bool Is(const TChunk& C, const char* Id) { return std::memcmp(C.Id, Id, 4) == 0; }
// Past the chunk's data and its pad byte.
void SkipTo(TStream& S, int64_t DataStart, uint32_t Size, int64_t End) {
  // RIFF pads odd-sized data to an even length. Size 5 at DataStart 100 moves to 106. The cap at
  // End lets a missing final pad byte pass.
  S.SetPosition(std::min(End, DataStart + int64_t(Size) + (Size & 1)));
}
std::vector<uint8_t> ReadData(TStream& S, uint32_t Size) {
  // Size was already checked by NextChunk against the bytes left, so the buffer is never larger
  // than the file holds.
  std::vector<uint8_t> v(Size);
  if (Size) S.ReadBuffer(v.data(), int32_t(Size));
  return v;
}

// Palette colours for 1, 4 or 8 bits per pixel. Other depths give 0, which leaves the running
// maximum unchanged.
int32_t ColorsOfBits(uint32_t Bits) {
  switch (Bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

}  // namespace

// ---- TIconFrame ----

TIconFrame::TIconFrame() : FIcon(std::make_unique<TIcon>()) {}
TIconFrame::~TIconFrame() = default;

void TIconFrame::Assign(const TPersistent* Source) {
  if (const auto* f = dynamic_cast<const TIconFrame*>(Source)) {
    // The icon's content is copied into this frame's own icon, so the two frames never share one.
    FIcon->Assign(f->FIcon.get());
    FromIconData = f->FromIconData;
    std::memcpy(ChunkTag, f->ChunkTag, sizeof ChunkTag);
    HotSpot = f->HotSpot;
    JiffyRate = f->JiffyRate;
    StepIndex = f->StepIndex;
    return;
  }
  TPersistent::Assign(Source);
}

// ---- TAnimatedCursorImage ----

TAnimatedCursorImage::TAnimatedCursorImage() = default;
TAnimatedCursorImage::~TAnimatedCursorImage() = default;

TIconFrame& TAnimatedCursorImage::FrameItems(int32_t Index) const {
  // Out-of-range indexes throw instead of reaching the vector.
  if (Index < 0 || Index >= FrameCount()) throw EListError("List index out of bounds");
  return *FFrames[size_t(Index)];
}

// Resets everything a load fills, so a failed load leaves an empty image.
void TAnimatedCursorImage::Clear() {
  FHeader = TAniHeader{};
  FTitle.clear();
  FAuthor.clear();
  FFrames.clear();
  FSourceColorCount = 0;
}

void TAnimatedCursorImage::LoadFromFile(const std::string& FileName) {
  TFileStream s(FileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(s);
}

// Writing is not supported; this always throws.
void TAnimatedCursorImage::SaveToStream(TStream&) { throw EInvalidGraphicOperation(SNotImplemented); }

void TAnimatedCursorImage::LoadFromStream(TStream& Stream) {
  try {
    const int64_t end = Stream.Size();
    TChunk riff;
    // The outer chunk must be RIFF and large enough to hold the four-byte form type, which must
    // read ACON.
    if (!NextChunk(Stream, end, riff) || !Is(riff, "RIFF") || riff.Size < 4) AniReadFault();
    char form[4];
    Stream.ReadBuffer(form, 4);
    if (std::memcmp(form, "ACON", 4) != 0) AniReadFault();
    Clear();
    // riff.Size counts from the form type onward. A header at 0 with size 1000 has its form at 8,
    // so the end is 12 - 4 + 1000 = 1008.
    ReadChunks(Stream, Stream.Position() - 4 + int64_t(riff.Size));
    // Frames the file named but gave no icon are dropped.
    FFrames.erase(std::remove_if(FFrames.begin(), FFrames.end(),
                                 [](const std::unique_ptr<TIconFrame>& f) { return f->FrameIcon().Empty(); }),
                  FFrames.end());
    // A file with no usable frame counts as a read fault.
    if (FFrames.empty()) AniReadFault();
    // StepCount is replaced by the number of frames kept after empty ones are removed.
    FHeader.StepCount = uint32_t(FFrames.size());
  } catch (...) {
    // Any failure, of whatever type, clears the partial image before it is rethrown.
    Clear();
    throw;
  }
}

void TAnimatedCursorImage::ReadChunks(TStream& Stream, int64_t End) {
  TChunk c;
  // The icon count runs across all fram lists, so a second list continues the numbering of the
  // first.
  int32_t iconNumber = 0;
  while (NextChunk(Stream, End, c)) {
    const int64_t start = Stream.Position();
    if (Is(c, "anih")) {
      if (c.Size < 36) AniReadFault();
      uint8_t h[36];
      Stream.ReadBuffer(h, 36);
      // The 36 bytes fill nine consecutive 32-bit header fields in file order, starting at
      // HeaderSize.
      uint32_t* f = &FHeader.HeaderSize;
      for (int i = 0; i < 9; ++i) f[i] = U32(h + 4 * i);
      // Bit 0 of Flags must be set and at least one step must be given.
      if (!(FHeader.Flags & 1) || FHeader.StepCount == 0) AniReadFault();
      // Each frame needs at least a chunk header in the file.
      if (FHeader.FrameCount > uint64_t(End - start) / 8 || FHeader.StepCount > uint64_t(End - start) / 4)
        AniReadFault();
      // A later anih chunk replaces any frames made before it. Each new frame starts as step i at
      // the default rate.
      FFrames.clear();
      for (uint32_t i = 0; i < FHeader.FrameCount; ++i) {
        auto fr = std::make_unique<TIconFrame>();
        fr->StepIndex = int32_t(i);
        fr->JiffyRate = FHeader.DefaultRate;
        FFrames.push_back(std::move(fr));
      }
    } else if (Is(c, "rate") || Is(c, "seq ")) {
      // Every whole value the chunk holds, each for the frame at its place;
      // a chunk with fewer or more values than steps changes only the frames
      // it reaches.
      const bool rate = Is(c, "rate");
      const std::vector<uint8_t> v = ReadData(Stream, c.Size);
      const size_t n = v.size() / 4;
      for (size_t i = 0; i < n; ++i) {
        const uint32_t value = U32(v.data() + 4 * i);
        if (!rate && value >= FHeader.FrameCount) AniReadFault();  // a step naming a frame that does not exist
        // Values beyond the frames made are still checked but otherwise skipped.
        if (i >= FFrames.size()) continue;
        if (rate) FFrames[i]->JiffyRate = value;
        else FFrames[i]->StepIndex = int32_t(value);
      }
    } else if (Is(c, "LIST") && c.Size >= 4) {
      char type[4];
      Stream.ReadBuffer(type, 4);
      // Nested chunks are bounded by this list's own end. Lists of other types are skipped whole.
      const int64_t listEnd = start + int64_t(c.Size);
      if (std::memcmp(type, "fram", 4) == 0) ReadFrameList(Stream, listEnd, iconNumber);
      else if (std::memcmp(type, "INFO", 4) == 0) ReadInfoList(Stream, listEnd);
    }
    // The stream moves to the next chunk however much the handler read, including after an early
    // return.
    SkipTo(Stream, start, c.Size, End);
  }
}

void TAnimatedCursorImage::ReadFrameList(TStream& Stream, int64_t End, int32_t& IconNumber) {
  TChunk c;
  while (NextChunk(Stream, End, c)) {
    const int64_t start = Stream.Position();
    if (Is(c, "icon")) {
      std::vector<uint8_t> data = ReadData(Stream, c.Size);
      // Each icon chunk is an icon directory: a reserved word, a type (1 or 2), a count, then
      // 16-byte entries. Data that is too short or malformed ends the list without an error.
      if (data.size() < 6) return;
      const uint16_t type = U16(data.data() + 2);
      const size_t count = U16(data.data() + 4);
      if ((type != 1 && type != 2) || 6 + count * 16 > data.size()) return;
      const bool fromIcon = type == 1;
      data[2] = 1;  // a cursor loads as an icon
      TPoint hot;
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data.data() + 6 + 16 * i;
        const uint32_t off = U32(e + 12);
        // The colour depth is read from the bit-count field of the image header at the entry's
        // offset, and only when those bytes lie inside the data.
        if (uint64_t(off) + 16 <= data.size())
          FSourceColorCount = std::max(FSourceColorCount, ColorsOfBits(U16(data.data() + off + 14)));
        // Only the first entry sets the hot spot. For type 1 it is the centre, with a zero size
        // byte meaning 256, so 0 becomes 128. For type 2 it is taken from the entry's words at 4
        // and 6.
        if (i == 0) hot = fromIcon ? TPoint{(e[0] ? e[0] : 256) / 2, (e[1] ? e[1] : 256) / 2}
                                   : TPoint{U16(e + 4), U16(e + 6)};
      }
      TIcon icon;
      try {
        TReadOnlyMemoryStream s(data.data(), int64_t(data.size()));
        icon.LoadFromStream(s);
      } catch (const Exception&) {
        return;  // an icon that does not decode ends the frame list
      }
      // Every frame whose StepIndex equals this icon's number receives a copy. After a seq chunk,
      // several steps may name the same icon.
      bool placed = false;
      for (auto& f : FFrames) {
        if (f->StepIndex != IconNumber) continue;
        f->FrameIcon().Assign(&icon);
        f->FromIconData = fromIcon;
        std::memcpy(f->ChunkTag, c.Raw, 8);
        f->HotSpot = hot;
        placed = true;
      }
      if (!placed) {
        auto f = std::make_unique<TIconFrame>();
        f->FrameIcon().Assign(&icon);
        f->FromIconData = fromIcon;
        std::memcpy(f->ChunkTag, c.Raw, 8);
        f->HotSpot = hot;
        // An icon that no step names is appended with StepIndex -1 and the default rate.
        f->StepIndex = -1;
        f->JiffyRate = FHeader.DefaultRate;
        FFrames.push_back(std::move(f));
      }
      ++IconNumber;
    }
    SkipTo(Stream, start, c.Size, End);
  }
}

void TAnimatedCursorImage::ReadInfoList(TStream& Stream, int64_t End) {
  while (End - Stream.Position() >= 8) {
    uint8_t raw[8];
    Stream.ReadBuffer(raw, 8);
    const uint32_t size = U32(raw + 4);
    const int64_t start = Stream.Position();
    // Entries are parsed by hand here, and one running past End stops the list quietly.
    if (int64_t(size) > End - start) return;  // an entry that does not fit ends the list
    if (std::memcmp(raw, "INAM", 4) == 0 || std::memcmp(raw, "IART", 4) == 0) {
      // Text is capped at 255 bytes and cut at its first NUL. The second id letter tells INAM,
      // which sets the title, from IART, which sets the author.
      std::vector<uint8_t> v = ReadData(Stream, std::min<uint32_t>(size, 255));
      std::string text(v.begin(), v.end());
      if (const size_t z = text.find('\0'); z != std::string::npos) text.resize(z);
      (raw[1] == 'N' ? FTitle : FAuthor) = text;
    }
    SkipTo(Stream, start, size, End);
  }
}

void TAnimatedCursorImage::DrawStrip(TBitmap& Target, TColor Background, bool Vertical, bool Reduce) const {
  if (FFrames.empty()) return;
  // The strip's cell size comes from the first frame. Each frame is placed at its index times its
  // own width or height.
  const int32_t w = FFrames[0]->FrameIcon().Width(), h = FFrames[0]->FrameIcon().Height();
  const int32_t n = FrameCount();
  TBitmap strip(Vertical ? w : w * n, Vertical ? h * n : h, pf24bit);
  strip.Canvas().Brush().SetColor(Background);
  strip.Canvas().FillRect(Rect(0, 0, strip.Width(), strip.Height()));
  for (int32_t i = 0; i < n; ++i) {
    const TIcon& ic = FFrames[size_t(i)]->FrameIcon();
    const int32_t x = Vertical ? 0 : i * ic.Width(), y = Vertical ? i * ic.Height() : 0;
    const_cast<TIcon&>(ic).Draw(strip.Canvas(), Bounds(x, y, ic.Width(), ic.Height()));
  }
  if (Reduce) {
    // The colour count is at least 16, or the widest colour count seen in the source icons if that
    // is larger.
    auto s = ReduceToColors(strip, std::max(FSourceColorCount, 16));
    Target.LoadFromStream(*s);
  } else {
    Target.Assign(&strip);
  }
}

void TAnimatedCursorImage::Assign(const TPersistent* Source) {
  // Null clears the image, and assigning the image to itself changes nothing. Frames are
  // deep-copied one by one.
  if (!Source) {
    Clear();
    return;
  }
  if (const auto* a = dynamic_cast<const TAnimatedCursorImage*>(Source)) {
    if (a == this) return;
    Clear();
    FHeader = a->FHeader;
    FTitle = a->FTitle;
    FAuthor = a->FAuthor;
    FSourceColorCount = a->FSourceColorCount;
    for (const auto& f : a->FFrames) {
      auto c = std::make_unique<TIconFrame>();
      c->Assign(f.get());
      FFrames.push_back(std::move(c));
    }
    return;
  }
  TPersistent::Assign(Source);
}

void TAnimatedCursorImage::AssignTo(TPersistent* Dest) const {
  if (auto* icon = dynamic_cast<TIcon*>(Dest)) {
    // An icon target receives the first frame only, or is emptied when there are no frames.
    if (FFrames.empty()) icon->Assign(nullptr);
    else icon->Assign(&FFrames[0]->FrameIcon());
    return;
  }
  if (auto* b = dynamic_cast<TBitmap*>(Dest)) {
    // A bitmap target receives a reduced horizontal strip drawn on its current brush colour.
    DrawStrip(*b, b->Canvas().Brush().Color(), false, true);
    return;
  }
  if (auto* list = dynamic_cast<TIconList*>(Dest)) {
    // EndUpdate is also called when filling the list fails, so the list is not left in update
    // mode.
    list->BeginUpdate();
    try {
      list->Clear();
      for (const auto& f : FFrames) list->Add(&f->FrameIcon());
    } catch (...) {
      list->EndUpdate();
      throw;
    }
    list->EndUpdate();
    return;
  }
  TPersistent::AssignTo(Dest);
}

}  // namespace kv
