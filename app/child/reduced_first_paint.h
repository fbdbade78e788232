// Opening a large JPEG into an image window on screen: while the ordinary
// load decodes the picture (with its progress bar, its pumped messages and
// its busy state), the window shows a decode at an eighth of each side,
// stretched over the full picture's place; the full picture replaces it when
// the load ends. The window's size, zoom, title, status line and rulers are
// those of the full picture throughout, and the picture that editing, saving
// and undo work on is never the eighth: the eighth lives in the view's
// rendering only.
#pragma once
#include <string>

namespace kv {

class Tchild;

// Loads FileName into the window's picture as its control's
// LoadFromFileByExtension does, with the same result, failures and progress.
// A JPEG of a few megapixels or more, opened into a window shown on a
// display, is shown from its eighth until the load has ended.
void LoadPictureReducedFirst(Tchild& Child, const std::string& FileName);

// Starts the eighth of a JPEG file decoding on another thread now, where the
// kernels may use more than one: a start that opens the file has it ready by
// the time its window is. The open of that file takes it; any other decodes
// its own.
void PrepareReducedFirstPaint(const std::string& FileName);

}  // namespace kv
