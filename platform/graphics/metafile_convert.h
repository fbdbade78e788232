// The converters behind MetafileToSvg; they run in its child process only.
#pragma once
#include "platform/graphics/metafile_render.h"

namespace kv::gfx::detail {

// Opens the converter of Kind's library on first use; false when it is missing.
// The parent calls it before forking, so the child finds it loaded.
bool ConverterLoaded(TMetafileKind Kind);
// Why the converter of Kind did not load (naming its library); "" when it did.
std::string ConverterProblem(TMetafileKind Kind);

bool ConvertWindowsMetafile(const uint8_t* Data, size_t Length, int32_t Dpi, TMetafileSvg& Out);
bool ConvertEnhancedMetafile(const uint8_t* Data, size_t Length, TMetafileSvg& Out);

}  // namespace kv::gfx::detail
