// Filters, extension rules and information lines of the open and save dialogs.
#include "imaging/views/open_save_filter.h"

#include "imaging/formats/file_types.h"
#include "imaging/formats/io_formats.h"
#include "imaging/formats/io_params.h"
#include "imaging/formats/lzw_hooks.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/strings.h"
#include "platform/ui/file_dialog.h"

namespace kv {

namespace {

// Splits the type's semicolon-separated extension list and drops empty pieces, so "JPG;;JPEG;"
// gives JPG and JPEG.
std::vector<std::string> Extensions(const TIMFileTypeRecord& T) {
  std::vector<std::string> v;
  size_t start = 0;
  while (start <= T.Extensions.size()) {
    const size_t semi = T.Extensions.find(';', start);
    std::string e = T.Extensions.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    if (!e.empty()) v.push_back(e);
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return v;
}

// GIF needs the matching LZW decoder or encoder. Ids above 9999 must be registered I/O formats
// with a reader for open or a writer for save. Icons, cursors and metafiles are never offered for
// saving.
bool Included(const TIMFileTypeRecord& T, bool Save) {
  if (T.Id == ioGIF && !(Save ? IsGifEncoderInstalled() : IsGifDecoderInstalled())) return false;
  if (T.Id > 9999) {
    const TIOFormat* f = FindIOFormat(T.Id);
    if (!f || (Save ? f->Write == nullptr : f->Read == nullptr)) return false;
  }
  if (Save && (T.Id == ioICO || T.Id == ioCUR || T.Id == ioWMF || T.Id == ioEMF)) return false;
  return true;
}

// Lower-case patterns joined by semicolons: extensions TIF;TIFF give "*.tif;*.tiff". A type with
// no extensions gives an empty string.
std::string Patterns(const TIMFileTypeRecord& T) {
  std::string p;
  for (const std::string& e : Extensions(T)) p += (p.empty() ? "*." : ";*.") + LowerCase(e);
  return p;
}

// Each entry starts with a bar, so entries append to each other directly: "|Description
// (TIF;TIFF)|*.tif;*.tiff".
std::string Entry(const TIMFileTypeRecord& T) {
  std::string upper;
  for (const std::string& e : Extensions(T)) upper += (upper.empty() ? "" : ";") + UpperCase(e);
  return "|" + T.Description + " (" + upper + ")|" + Patterns(T);
}

constexpr const char* kAviEntry = "|Video for Windows (AVI)|*.avi";

// Grouped as the user's locale groups thousands: people read these.
std::string SizeText(int64_t N) {
  // Below 1024 the exact count in bytes; from 1024 on, whole kilobytes, truncated. 1023 gives
  // "1023 bytes" and 1536 gives "1 Kb".
  return N > 1023 ? FormatFloat("#,##0", double(N / 1024)) + " Kb" : IntToStr(N) + " bytes";
}

}  // namespace

// The first entry gathers every included pattern plus *.avi, e.g. "All
// graphics|*.jpg;*.jpeg;...;*.avi". Each readable type's entry follows, then the AVI entry.
std::string BuildOpenFilter() {
  BuildFileTypeList();
  std::string all = "All graphics|";
  std::string entries;
  bool first = true;
  for (int32_t i = 0; i < FileTypeCount(); ++i) {
    const TIMFileTypeRecord& t = FileTypeAt(i);
    if (!Included(t, false)) continue;
    all += (first ? "" : ";") + Patterns(t);
    first = false;
    entries += Entry(t);
  }
  return all + ";*.avi" + entries + kAviEntry;
}

// Every entry carries a leading bar, so the first character is dropped to make the string start
// with a description.
std::string BuildSaveFilter() {
  BuildFileTypeList();
  std::string entries;
  for (int32_t i = 0; i < FileTypeCount(); ++i)
    if (Included(FileTypeAt(i), true)) entries += Entry(FileTypeAt(i));
  // No AVI entry: there is no AVI writer, and a save offered in a type that
  // cannot be written would fail only after the user chose it.
  return entries.substr(1);
}

// A fixed list that does not use the file-type table; GIF is listed only when the LZW encoder is
// installed.
std::string InitialSaveFilter() {
  std::string f = "JPEG Bitmap (JPG)|*.jpg";
  if (IsGifEncoderInstalled()) f += "|CompuServe Bitmap (GIF)|*.gif";
  f +=
      "|TIFF Bitmap (TIF)|*.tif|PaintBrush (PCX)|*.pcx|Portable Network Graphics (PNG)|*.png"
      "|Windows Bitmap (BMP)|*.bmp|OS/2 Bitmap (BMP)|*.bmp|Targa Bitmap (TGA)|*.tga"
      "|Portable PixMap (PXM)|*.pxm|Portable PixMap (PPM)|*.ppm|Portable GreyMap (PGM)|*.pgm"
      "|Portable Bitmap (PBM)|*.pbm";
  return f;
}

// Only the part before the first semicolon counts. "*.*" and "*.jp?" yield nothing, because the
// text after their last dot holds a wildcard.
std::string FirstPatternExtension(const std::string& Pattern) {
  std::string first = Pattern.substr(0, Pattern.find(';'));
  const size_t dot = first.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = first.substr(dot + 1);
  if (ext.empty() || ext.find_first_of("*?") != std::string::npos) return "";
  return ext;
}

int32_t FilterIndexForName(const std::string& Filter, int32_t Current, const std::string& FileName) {
  // ExtractFileExt keeps the dot, so a name with no extension, or one ending in a bare dot, gives
  // fewer than two characters and keeps Current.
  std::string ext = LowerCase(ExtractFileExt(ExtractFileName(FileName)));
  if (ext.size() < 2) return Current;
  ext.erase(0, 1);
  std::vector<std::string> kin;  // the other extensions of its file type
  if (const TIMFileTypeRecord* type = FindFileTypeByExtension(ext))
    for (const std::string& e : Extensions(*type)) kin.push_back(LowerCase(e));
  // True when any semicolon-separated pattern, trimmed and lower-cased, equals "*." plus one of
  // the wanted extensions.
  const auto covers = [](const std::string& Patterns, const std::vector<std::string>& Wanted) {
    size_t start = 0;
    while (start <= Patterns.size()) {
      const size_t semi = Patterns.find(';', start);
      const std::string p = LowerCase(Trim(Patterns.substr(start, semi == std::string::npos ? semi : semi - start)));
      for (const std::string& w : Wanted)
        if (p == "*." + w) return true;
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
    return false;
  };
  const auto entries = SplitDialogFilter(Filter);
  const int32_t count = static_cast<int32_t>(entries.size());
  // The extension itself first, then its kin; the entry shown first of all.
  for (const std::vector<std::string>& wanted : {std::vector<std::string>{ext}, kin}) {
    if (Current >= 1 && Current <= count && covers(entries[static_cast<size_t>(Current - 1)].second, wanted))
      return Current;
    for (int32_t i = 0; i < count; ++i)
      if (covers(entries[static_cast<size_t>(i)].second, wanted)) return i + 1;
  }
  return Current;
}

std::string ReplaceNameExtension(const std::string& Name, const std::string& Ext) {
  if (Name.empty() || Ext.empty()) return Name;
  const size_t slash = Name.find_last_of('/');
  const size_t dot = Name.rfind('.');
  // A dot at the start of the file's own name marks a hidden file, not an extension.
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  // Only '/' counts as a separator. "dir.v2/photo" and ".profile" both get the extension appended,
  // e.g. "dir.v2/photo.png" and ".profile.png".
  if (dot == std::string::npos || dot <= base) return Name + "." + Ext;
  return Name.substr(0, dot) + "." + Ext;
}

// Extensions are compared lower-cased and without their dot. The pages are distinct powers of two:
// "photo.JPEG" gives 4, and "photo" with DefaultExt ".png" gives 128.
int32_t AdvancedPageFor(const std::string& FileName, const std::string& DefaultExt) {
  auto pageOf = [](const std::string& Ext) -> int32_t {
    if (Ext == "jpg" || Ext == "jpeg" || Ext == "jpe") return 4;
    if (Ext == "tif" || Ext == "tiff" || Ext == "fax") return 8;
    if (Ext == "gif") return IsGifEncoderInstalled() ? 16 : 0;
    if (Ext == "bmp" || Ext == "dib" || Ext == "rle") return 32;
    if (Ext == "pcx") return 64;
    if (Ext == "png") return 128;
    if (Ext == "tga" || Ext == "targa" || Ext == "vda" || Ext == "icb" || Ext == "vst" || Ext == "win") return 256;
    return 0;
  };
  std::string ext = LowerCase(ExtractFileExt(FileName));
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  const int32_t page = pageOf(ext);
  if (page) return page;
  std::string def = LowerCase(DefaultExt);
  if (!def.empty() && def[0] == '.') def.erase(0, 1);
  return pageOf(def);
}

TIMPreviewInfo PreviewInfo(const TIOParamsVals& P, int32_t FrameCount, int64_t FileSize, TMsgLanguage Language) {
  TIMPreviewInfo info;
  // A JPEG shows its stored original size when JpegOriginalWidth is positive, rather than the
  // Width and Height of the loaded record.
  const bool jpeg = P.FileType == ioJPEG && P.JpegOriginalWidth > 0;
  const int64_t w = jpeg ? P.JpegOriginalWidth : P.Width;
  const int64_t h = jpeg ? P.JpegOriginalHeight : P.Height;
  info.PicLabel1 = IntToStr(w) + " x " + IntToStr(h) + " pixel";
  if (FrameCount > 1) info.PicLabel1 += " , " + IntToStr(FrameCount) + " frames";
  info.PicLabel3 = IntToStr(P.DpiX) + " x " + IntToStr(P.DpiY) + " dpi";
  const int64_t bits = int64_t(P.SamplesPerPixel) * P.BitsPerSample;
  std::string colours;
  // Colours come from the total bit depth: 8 bits give "256". Four 8-bit samples are shown as
  // 16777216, the same as three. 48-bit depths and those of 63 bits or more are written as powers
  // of two.
  if (P.SamplesPerPixel == 4 && P.BitsPerSample == 8) colours = "16777216";
  else if (P.SamplesPerPixel == 3 && P.BitsPerSample == 16) colours = "2^48";
  else if (bits >= 0 && bits < 63) colours = IntToStr(int64_t(1) << bits);
  else colours = "2^" + IntToStr(bits);  // would not fit in a number
  info.PicLabel2 = colours + " " + IMGetMsg(58, Language) + " (" + IntToStr(bits) + " bit)";
  const int64_t b = (P.SamplesPerPixel == 1 && P.BitsPerSample == 1) ? 1 : 24;
  // Memory is estimated with rows padded to 32 bits, at 1 bit per pixel for bilevel images and 24
  // otherwise. For 100 x 50 at 24 bits a row is (2400+31)/32*4 = 300 bytes, so 15000 bytes in all,
  // shown as "14 Kb".
  const int64_t mem = int64_t(std::max(FrameCount, 1)) * h * ((w * b + 31) / 32 * 4);
  info.InfoLabel2 = "File: " + SizeText(FileSize) + "   Mem: " + SizeText(mem);
  info.InfoLabel1 = P.GetFormatSummary();
  return info;
}

}  // namespace kv
