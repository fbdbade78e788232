// Frames the grabber saves rather than opens.
#include "app/layer/imager_layer.h"
#include "app/webcam/video_form.h"
#include "app/workflows/auto_save.h"
#include "components/controls/kv_spin.h"
#include "platform/ui/dialogs.h"

namespace kv {

bool Tvideoform::SaveGrabbedFrame() {
  int32_t number = int32_t(autosaveframe1->KvSpinEdit6->Value());
  try {
    AutoSaveImage(*FrameSnapshot(), autosaveframe1->GetParams(), number);
  } catch (const Exception& E) {
    StopRule(GrabButton, "Das Bild kann nicht gespeichert werden, das Einfangen ist beendet: " + E.Message());
    return false;
  }
  // The next frame goes on from the advanced number.
  autosaveframe1->KvSpinEdit6->SetValue(number);
  return true;
}

}  // namespace kv
