// The editor's tool windows that a start does not show (drawing options,
// command history) are made when first shown or used. Only the editor run
// mode makes them so; other run modes, and callers that build these windows
// themselves, see only what exists.
#pragma once

namespace kv {

void SetToolWindowsOnDemand(bool On);
bool ToolWindowsOnDemand();

}  // namespace kv
