// Sound and text comments: the checks and questions before the comment
// commands run.
#include "app/actions/comment_actions.h"

#include "app/actions/input_memo.h"
#include "app/actions/main_actions.h"
#include "app/layer/imager_layer.h"
#include "app/main/main_form.h"
#include "app/params/param_strings.h"
#include "imaging/views/open_save_dialog.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/ui/dialogs.h"

namespace kv {

namespace {

const char* const kSaveFirst = "Sie müssen die Grafik erst speichern, bevor sie einen Kommentar aufnehmen können.";
const char* const kNoComment = "Es existiert kein Kommentar zu dieser Datei.";
const char* const kSoundFilter = "WAV-Dateien (*.wav)|*.wav";

// Cancel is the default button, so only an explicit OK counts as consent.
bool Confirmed(const std::string& Text) {
  return MessageDlgSafe(Text, mtConfirmation, mbOKCancel, mbCancel) == mrOk;
}

void Refuse(const std::string& Text, TMsgDlgType Type) { MessageDlg(Text, Type, TMsgDlgButtons{mbOK}, 0); }

// Image is the file name of the current picture, and an empty one means the picture has never been
// saved. Returns false only when it refuses for that reason or when the user declines to
// overwrite; declining to start recording still returns true.
bool Record(Tform1& Form, const std::string& Image) {
  if (Image.empty()) {
    Refuse(kSaveFirst, mtError);
    return false;
  }
  // The sound comment sits next to the picture with ".wav" appended, so "a.jpg" gets "a.jpg.wav".
  const std::string sound = Image + ".wav";
  if (FileExists(sound) &&
      !Confirmed(Format("%s existiert bereits. Möchten Sie trotzdem einen neuen Tonkommentar aufnehmen?", sound)))
    return false;
  if (Confirmed("Drücken Sie auf OK, um mit der Aufnahme zu beginnnen."))
    RunActionLine(Form, "CommentRecord" + WriteParamString("Name", Image));
  return true;
}

bool EditText(Tform1& Form, const std::string& Image) {
  if (Image.empty()) {
    Refuse(kSaveFirst, mtError);
    return false;
  }
  TStringList lines;
  const std::string text = Image + ".txt";
  // An existing text comment is loaded for editing; otherwise the editor opens empty.
  if (FileExists(text)) lines.LoadFromFile(text);
  if (EditLines("Textkommentar angeben", lines))
    RunActionLine(Form, "Textcomment" + WriteParamStrings("text", lines) + WriteParamString("Name", Image));
  return true;
}

bool Delete(Tform1& Form, const std::string& Image) {
  // Only the sound file is checked, so a picture with only a text comment is reported as having no
  // comment.
  if (!FileExists(Image + ".wav")) {
    Refuse(kNoComment, mtInformation);
    return false;
  }
  if (Confirmed("Sind Sie sicher, dass Sie den Kommentar löschen möchten?"))
    RunActionLine(Form, "COMMENTDELETE" + WriteParamString("Name", Image));
  return true;
}

bool Play(Tform1& Form, const std::string& Image) {
  if (!FileExists(Image + ".wav")) {
    Refuse(kNoComment, mtInformation);
    return false;
  }
  RunActionLine(Form, "COMMENTPLAY" + WriteParamString("Name", Image));
  return true;
}

// Returns true on every path, including when there is no dialog and when the choice is cancelled.
// With an empty Image there is no overwrite check, and the command receives only the chosen file.
bool Import(Tform1& Form, const std::string& Image) {
  TOpenImagerDialog* dlg = Form.OpenDialog1;
  if (!dlg) return true;
  std::string chosen;
  {
    TDialogSettingsScope scope(*dlg, "WAV-Datei importieren", kSoundFilter);
    if (!dlg->Execute()) return true;
    chosen = dlg->FileName();
  }
  const std::string sound = Image + ".wav";
  if (!Image.empty() && FileExists(sound) &&
      !Confirmed(Format("%s existiert bereits. Möchten Sie trotzdem den Kommentar importieren?", sound)))
    return true;
  RunActionLine(Form, "Commentimport" + WriteParamString("filename", chosen));
  return true;
}

}  // namespace

// Returns true when there is no picture or the name is unknown. false comes only from a handler's
// refusal, and it makes the main action handler skip the menu update.
bool RunCommentAction(Tform1& Form, const std::string& Name) {
  timagerlayer* im = Form.getimager();
  if (!im) return true;
  const std::string image = im->IOParams().FileName;
  if (SameText(Name, "komrec")) return Record(Form, image);
  if (SameText(Name, "komtext")) return EditText(Form, image);
  if (SameText(Name, "komdel")) return Delete(Form, image);
  if (SameText(Name, "komplay")) return Play(Form, image);
  if (SameText(Name, "komimp")) return Import(Form, image);
  return true;
}

}  // namespace kv
