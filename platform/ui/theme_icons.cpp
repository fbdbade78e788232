/*
 * Turns SVG files and desktop theme icons into 24-bit bitmaps for buttons and lists. ChooseTheme
 * sets the search paths and a fallback theme name once, before any lookup; ReadIconThemeAside can
 * start that lookup on a TBesideTask, and IconThemeRead waits for it. Glyphs are drawn on an
 * opaque background, and their disabled half comes from the Qt style through DisabledIconImage.
 * ThemeIconImage instead draws with alpha, blends the image onto the background and derives a mask
 * from the alpha. Bitmap rows hold blue, green and red bytes, while TColorRef keeps red in its low
 * byte, so each copy reorders the channels.
 */
#include "platform/ui/theme_icons.h"

#include <cstring>

#include <QtCore/QStringList>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtSvg/QSvgRenderer>

#include "platform/system/beside_core.h"
#include "platform/ui/qt_app.h"
#include "platform/ui/theme_icons_qt.h"

namespace kv {

namespace {

// Outside a desktop session Qt knows no theme: the one most desktops ship
// (and the program's installer adds) stands in for it.
void ChooseTheme() {
  static bool chosen = false;
  if (chosen) return;
  // The flag is set before the work, so every later call, including each ThemeIcon, returns at
  // once.
  chosen = true;
  // Window platforms without a desktop theme (offscreen) search nowhere.
  QStringList paths = QIcon::themeSearchPaths();
  const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
  // Without XDG_DATA_DIRS, /usr/local/share and /usr/share are searched. Each directory adds its
  // icons subfolder unless already listed: "/opt/a::/usr/share" adds "/opt/a/icons" and
  // "/usr/share/icons", and the empty part is skipped.
  const QString dataDirs = dirs.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : QString::fromLocal8Bit(dirs);
  for (const QString& d : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (!paths.contains(d + QStringLiteral("/icons"))) paths.append(d + QStringLiteral("/icons"));
  QIcon::setThemeSearchPaths(paths);
  const QLatin1String fallback("Adwaita");
  // An empty theme name or hicolor is replaced; any other name the platform chose is kept.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) QIcon::setThemeName(fallback);
  if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
    QIcon::setFallbackThemeName(fallback);
}

TBesideTask& ThemeReader() {
  // One reader exists for the process, built on first use.
  static TBesideTask reader;
  return reader;
}

QColor ToQColor(TColor Color) {
  const TColorRef c = ColorToRGB(Color);
  // Red is the low byte: ColorToRGB giving 0x00FF8000 yields QColor(0, 128, 255).
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// An opaque 32-bit image as a 24-bit bitmap.
void CopyOpaque(const QImage& Image, TBitmap& Out) {
  const int32_t w = Image.width(), h = Image.height();
  Out.SetPixelFormat(pf24bit);
  Out.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(Out.ScanLine(y));
    const auto* src = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
    for (int32_t x = 0; x < w; ++x) {
      row[3 * x] = uint8_t(qBlue(src[x]));
      row[3 * x + 1] = uint8_t(qGreen(src[x]));
      row[3 * x + 2] = uint8_t(qRed(src[x]));
    }
  }
}

}  // namespace

bool SvgFilePicture(const std::string& FileName, int32_t Size, TColor Background, TBitmap& Picture) {
  if (Size <= 0) return false;
  EnsureQtApplication();
  QSvgRenderer svg(QString::fromStdString(FileName));
  if (!svg.isValid()) return false;
  QImage image(Size, Size, QImage::Format_RGB32);
  // The image has no alpha, so the background shows wherever the SVG draws nothing.
  image.fill(ToQColor(Background));
  {
    QPainter p(&image);
    // Rendering without bounds fills the whole painter area, so the drawing is stretched to Size
    // by Size.
    svg.render(&p);
  }
  CopyOpaque(image, Picture);
  return true;
}

void ReadIconThemeAside() {
  // The theme is chosen on the calling thread before the task reads, so the task uses the chosen
  // paths and name.
  ChooseTheme();
  // A name every theme has: the lookup reads the chosen theme alone.
  ThemeReader().Start([] { QIcon::fromTheme(QStringLiteral("document-open")); });
}

void IconThemeRead() { ThemeReader().Wait(); }

QIcon ThemeIcon(const std::string& Name) {
  // After EnsureQtWidgets, a theme read started aside has finished, so this lookup does not race
  // it.
  EnsureQtWidgets();
  ChooseTheme();
  return QIcon::fromTheme(QString::fromStdString(Name));
}

bool ThemeIconExists(const std::string& Name) { return !ThemeIcon(Name).isNull(); }

bool ThemeIconGlyph(const std::string& Name, int32_t Size, TColor Background, TBitmap& Glyph) {
  if (Size <= 0) return false;
  const QIcon icon = ThemeIcon(Name);
  if (icon.isNull()) return false;
  const QColor backColor = ToQColor(Background);
  QImage image(Size, Size, QImage::Format_RGB32);
  image.fill(backColor);
  {
    QPainter p(&image);
    icon.paint(&p, QRect(0, 0, Size, Size));
  }
  // The corner the glyph takes its transparent colour from stays the background.
  image.setPixel(0, Size - 1, backColor.rgb());
  TBitmap up, disabled;
  CopyOpaque(image, up);
  disabled.Assign(&up);
  // The background serves as the key colour, so pixels equal to it stay the button face in the
  // faded copy.
  DisabledIconImage(disabled, Background);
  Glyph.SetPixelFormat(pf24bit);
  // Two Size-by-Size pictures sit side by side, normal on the left and disabled on the right: Size
  // 16 gives 32 by 16.
  Glyph.SetSize(2 * Size, Size);
  for (int32_t y = 0; y < Size; ++y) {
    auto* row = static_cast<uint8_t*>(Glyph.ScanLine(y));
    std::memcpy(row, up.ScanLine(y), size_t(Size) * 3);
    std::memcpy(row + size_t(Size) * 3, disabled.ScanLine(y), size_t(Size) * 3);
  }
  return true;
}

bool ThemeIconImage(const std::string& Name, int32_t Size, TColor Background, TBitmap& Image, TBitmap& Mask) {
  if (Size <= 0) return false;
  const QIcon icon = ThemeIcon(Name);
  if (icon.isNull()) return false;
  QImage image(Size, Size, QImage::Format_ARGB32);
  // A transparent start leaves each pixel's alpha as the icon's coverage.
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    icon.paint(&p, QRect(0, 0, Size, Size));
  }
  const TColorRef back = ColorToRGB(Background);
  const int br = int(back & 0xFF), bg = int((back >> 8) & 0xFF), bb = int((back >> 16) & 0xFF);
  Image.SetPixelFormat(pf24bit);
  Image.SetSize(Size, Size);
  Mask.SetPixelFormat(pf24bit);
  Mask.SetSize(Size, Size);
  for (int32_t y = 0; y < Size; ++y) {
    auto* row = static_cast<uint8_t*>(Image.ScanLine(y));
    auto* mrow = static_cast<uint8_t*>(Mask.ScanLine(y));
    const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int32_t x = 0; x < Size; ++x) {
      const int a = qAlpha(src[x]);
      // Edges blend into the background the list is drawn on most.
      row[3 * x] = uint8_t((qBlue(src[x]) * a + bb * (255 - a)) / 255);
      row[3 * x + 1] = uint8_t((qGreen(src[x]) * a + bg * (255 - a)) / 255);
      row[3 * x + 2] = uint8_t((qRed(src[x]) * a + br * (255 - a)) / 255);
      // Pixels covered less than 96 of 255 count as background and are white in the mask; the rest
      // are black.
      const uint8_t m = a < 96 ? 255 : 0;
      mrow[3 * x] = mrow[3 * x + 1] = mrow[3 * x + 2] = m;
    }
  }
  return true;
}

void DisabledIconImage(TBitmap& Image, TColor Transparent) {
  if (Image.Empty()) return;
  EnsureQtApplication();
  // The bitmap is made 24-bit so each row reads as three bytes per pixel.
  Image.SetPixelFormat(pf24bit);
  const int32_t w = Image.Width(), h = Image.Height();
  const TColorRef key = ColorToRGB(Transparent);
  const QRgb keyRgb = qRgb(int(key & 0xFF), int((key >> 8) & 0xFF), int((key >> 16) & 0xFF));
  QImage image(w, h, QImage::Format_ARGB32);
  for (int32_t y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint8_t*>(Image.ScanLine(y));
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int32_t x = 0; x < w; ++x) {
      const QRgb c = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
      // Key-coloured pixels become fully transparent, so the style's disabled effect leaves them
      // out.
      dst[x] = c == keyRgb ? qRgba(0, 0, 0, 0) : c;
    }
  }
  QStyleOption option;
  option.palette = QApplication::palette();
  const QPixmap disabled =
      QApplication::style()->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(image), &option);
  const QImage out = disabled.toImage().convertToFormat(QImage::Format_ARGB32);
  // When the style returns a different size, the image stays as it was, only converted to 24 bits.
  if (out.width() != w || out.height() != h) return;
  const int kr = qRed(keyRgb), kg = qGreen(keyRgb), kb = qBlue(keyRgb);
  for (int32_t y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(Image.ScanLine(y));
    const auto* src = reinterpret_cast<const QRgb*>(out.constScanLine(y));
    for (int32_t x = 0; x < w; ++x) {
      const int a = qAlpha(src[x]);
      if (a == 0) continue;  // transparent: the key colour stays
      // Faded edges blend into the transparent colour, which is the button's face.
      row[3 * x] = uint8_t((qBlue(src[x]) * a + kb * (255 - a)) / 255);
      row[3 * x + 1] = uint8_t((qGreen(src[x]) * a + kg * (255 - a)) / 255);
      row[3 * x + 2] = uint8_t((qRed(src[x]) * a + kr * (255 - a)) / 255);
    }
  }
}

}  // namespace kv
