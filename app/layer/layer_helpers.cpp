// File facts, byte sizes, comment texts and proportional sizes.
#include "app/layer/layer_helpers.h"

#include <cmath>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/pascal_math.h"
#include "platform/rtl/strings.h"

namespace kv {

namespace {

// Four literal characters (backslash, r, backslash, n), not a real line break, so a whole comment
// fits on one line of text; a comment line that itself holds this sequence comes back as two
// lines.
constexpr std::string_view kLineMarker = "\\r\\n";

// Two decimals with the user's decimal separator: the size texts are read by
// people (captions, labels, the gallery's lines), never parsed back.
std::string TwoDecimals(double Value) { return FormatFloat("0.00", Value); }

// The two branches shared by the fitting and the covering size.
void ScaledSize(bool WidthFirst, int32_t ImageWidth, int32_t ImageHeight, int32_t BoxWidth, int32_t BoxHeight,
                int32_t& Width, int32_t& Height) {
  // With WidthFirst the box width is kept and the height follows from the aspect; otherwise the
  // box height is kept and the width follows.
  const double divisor = WidthFirst ? ImageWidth : ImageHeight;
  Width = BoxWidth;
  Height = BoxHeight;
  // An image side of zero leaves the box size as the answer instead of dividing by zero.
  if (std::fabs(divisor) < 1e-6) return;
  // Example, image 400x200 in box 100x100: ProportionalSize keeps the width (100*400 >= 100*200),
  // height = 100*200/400 = 50, giving 100x50; ProportionalCoverSize keeps the height, width =
  // 100*400/200 = 200, giving 200x100.
  if (WidthFirst)
    Height = Round32(double(BoxWidth) * ImageHeight / divisor);
  else
    Width = Round32(double(BoxHeight) * ImageWidth / divisor);
}

}  // namespace

int64_t GetFileSizeByName(const std::string& Path) {
  const int64_t size = FileSizeOf(Path);
  // A negative answer is taken as no file and becomes 0.
  return size < 0 ? 0 : size;
}

TDateTime GetFileDateByName(const std::string& Path) {
  const TDateTime age = FileAge(Path);
  // An age of -1 means no file, and it becomes the zero date.
  return age == -1 ? 0 : age;
}

std::string FileDateText(const std::string& Path) { return DateTimeToStr(GetFileDateByName(Path)); }

std::string FormatByteSize(int64_t Size) {
  // The tests are strict: exactly 1048576 bytes reads "1024.00 KB", and exactly 1024 bytes reads
  // "1024.00 Byte".
  if (Size > 1048576) return TwoDecimals(double(Size) / 1048576) + " MB";
  if (Size > 1024) return TwoDecimals(double(Size) / 1024) + " KB";
  return TwoDecimals(double(Size)) + " Byte";
}

std::string ReadTextComment(const std::string& ImageFileName) {
  if (ImageFileName.empty() || ImageFileName[0] == '!') return {};
  const std::string name = ImageFileName + ".txt";
  if (!FileExists(name)) return {};
  TStringList lines;
  try {
    lines.LoadFromFile(name);
  } catch (const Exception&) {
    return {};  // an unreadable comment shows as none
  }
  return ListToEscapedText(lines);
}

std::string ListToEscapedText(const TStrings& List) {
  std::string text;
  for (int32_t i = 0; i < List.Count(); ++i) {
    text += List.Get(i);
    text += kLineMarker;
  }
  return text;
}

void EscapedTextToList(const std::string& Text, TStrings& List) {
  List.Clear();
  size_t start = 0;
  // Each search starts after the previous marker; empty text gives an empty list.
  for (size_t at = Text.find(kLineMarker); at != std::string::npos; at = Text.find(kLineMarker, start)) {
    List.Add(Text.substr(start, at - start));
    start = at + kLineMarker.size();
  }
}

void ProportionalSize(int32_t ImageWidth, int32_t ImageHeight, int32_t BoxWidth, int32_t BoxHeight,
                      int32_t& Width, int32_t& Height) {
  // The aspects are compared by cross-multiplying in 64 bits, so there is no division and no
  // overflow for any int32 sizes.
  const bool widthFirst = int64_t(BoxHeight) * ImageWidth >= int64_t(BoxWidth) * ImageHeight;
  ScaledSize(widthFirst, ImageWidth, ImageHeight, BoxWidth, BoxHeight, Width, Height);
}

void ProportionalCoverSize(int32_t ImageWidth, int32_t ImageHeight, int32_t BoxWidth, int32_t BoxHeight,
                           int32_t& Width, int32_t& Height) {
  // The reversed comparison keeps the other side of the box, so the result reaches or passes both
  // box sides.
  const bool widthFirst = int64_t(BoxHeight) * ImageWidth <= int64_t(BoxWidth) * ImageHeight;
  ScaledSize(widthFirst, ImageWidth, ImageHeight, BoxWidth, BoxHeight, Width, Height);
}

}  // namespace kv
