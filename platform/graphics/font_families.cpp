// Font families from Qt's font database (fontconfig underneath).
#include "platform/graphics/font_families.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <algorithm>

#include "platform/graphics/gui_host.h"

namespace kv {

// Starts Qt's application first, because the font database needs it, then lists every family that
// is not private.
std::vector<TFontFamilyInfo> ScreenFontFamilies() {
  EnsureGuiApplication();
  std::vector<TFontFamilyInfo> out;
  for (const QString& f : QFontDatabase::families()) {
    if (QFontDatabase::isPrivateFamily(f)) continue;
    TFontFamilyInfo i;
    // A family that several foundries make comes as "Name [Foundry]": one entry by its name.
    QString name = f;
    // "Courier [Adobe]" becomes "Courier"; a name that starts with " [" is kept whole, because b
    // must be above 0.
    if (const qsizetype b = name.indexOf(QLatin1String(" [")); b > 0 && name.endsWith(QLatin1Char(']'))) name.truncate(b);
    i.Name = name.toStdString();
    // Fonts whose bitmaps Qt can only scale count as raster, not outline.
    i.Outline = QFontDatabase::isScalable(f) && !QFontDatabase::isBitmapScalable(f);
    i.Raster = !i.Outline;
    i.FixedPitch = QFontDatabase::isFixedPitch(f);
    const QList<QFontDatabase::WritingSystem> ws = QFontDatabase::writingSystems(f);
    i.Latin = ws.contains(QFontDatabase::Latin);
    // A family whose only writing system is Any also counts as a symbol font.
    i.Symbol = ws.contains(QFontDatabase::Symbol) || (!ws.isEmpty() && ws.size() == 1 && ws[0] == QFontDatabase::Any);
    out.push_back(std::move(i));
  }
  // Stripping the foundry can give several entries the same name; sorting then unique leaves one
  // entry per name.
  std::sort(out.begin(), out.end(), [](const TFontFamilyInfo& A, const TFontFamilyInfo& B) { return A.Name < B.Name; });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const TFontFamilyInfo& A, const TFontFamilyInfo& B) { return A.Name == B.Name; }),
            out.end());
  return out;
}

std::string DrawnFontFamily(const std::string& Name) {
  EnsureGuiApplication();
  // QFontInfo reports the family Qt actually matched, not the one that was requested.
  return QFontInfo(QFont(QString::fromStdString(Name))).family().toStdString();
}

bool FontFamilyInstalled(const std::string& Name) {
  EnsureGuiApplication();
  return !Name.empty() && QFontDatabase::hasFamily(QString::fromStdString(Name));
}

std::string DesktopSansFamily() {
  EnsureGuiApplication();
  // Asks for the generic sans-serif hint and returns the family it resolves to.
  QFont f(QStringLiteral("Sans Serif"));
  f.setStyleHint(QFont::SansSerif);
  return QFontInfo(f).family().toStdString();
}

}  // namespace kv
