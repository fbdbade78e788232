// Pictures from the desktop's icon theme, by their freedesktop names
// ("document-open", "edit-undo", "zoom-in" ...).
#pragma once
#include <cstdint>
#include <string>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/color.h"

namespace kv {

// The theme's icon of that name as a button glyph strip of two cells, each
// Size x Size pixels at 24 bits: the icon, then its disabled look as the
// desktop's style draws it (an embossed colour icon is a grey blob). Drawn
// over Background, which the corners keep so that it serves as the glyph's
// transparent colour. False (Glyph untouched) when neither the desktop's
// theme nor the fallback theme has the icon.
bool ThemeIconGlyph(const std::string& Name, int32_t Size, TColor Background, TBitmap& Glyph);
// Whether the desktop's theme or the fallback theme has the icon, without drawing it.
bool ThemeIconExists(const std::string& Name);
// The theme's icon as a 24-bit picture over Background and its mask (a
// 1-bit picture, white where the icon is see-through), for image lists.
bool ThemeIconImage(const std::string& Name, int32_t Size, TColor Background, TBitmap& Image, TBitmap& Mask);
// A 24-bit picture turned into its disabled look as the desktop's style draws
// disabled icons (greyed and faded), in place; pixels of the colour
// Transparent stay as they are, so the picture keeps its transparent colour.
void DisabledIconImage(TBitmap& Image, TColor Transparent);
// Reads the icon theme (the desktop's, else the fallback) on a thread of its
// own. The first icon asked for reads the theme's index while the first
// window waits; read beside the start, it is ready by then. The themes it
// inherits are left to the first icon it lacks: their index runs to
// thousands of lines (7-10 ms here), and every icon of the start is the
// chosen theme's. Call once the application object exists.
void ReadIconThemeAside();
// Waits for that reading to end. Called before anything asks Qt for a themed
// icon (an icon asked for here; widgets and dialogs through EnsureQtWidgets):
// Qt's icon cache serves one thread.
void IconThemeRead();
// An SVG file drawn Size x Size over Background at 24 bits (the program's
// own icon, which no theme need have). False (Picture untouched) when the
// file is missing or no SVG.
bool SvgFilePicture(const std::string& FileName, int32_t Size, TColor Background, TBitmap& Picture);

}  // namespace kv
