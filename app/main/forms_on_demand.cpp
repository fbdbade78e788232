/*
 * Keeps one process-wide flag, off until set, that ToolWindowsOnDemand reads.
 */
#include "app/main/forms_on_demand.h"

namespace kv {

namespace {
bool GOnDemand = false;
}

void SetToolWindowsOnDemand(bool On) { GOnDemand = On; }
bool ToolWindowsOnDemand() { return GOnDemand; }

}  // namespace kv
