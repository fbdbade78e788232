/*
 * Runs a recorded batch program over pictures and optionally saves and closes each result.
 * Tautoform is the dialog: batch list, whether pictures come from an image source, save and close
 * boxes, and an auto-save frame, with choices kept by a settings store and a preset applied on
 * show. ShowAutomation shows it modally and builds a TAutomationJob from its controls.
 * RunAutomation plays the batch for each picture the source delivers, or once on the current
 * window, and counts done, saved, skipped, failed and not-loaded pictures. It ends early through a
 * private TStopRun thrown inside the source's loop; AutomationSummary reports only runs where
 * something did not go as asked.
 */
#include "app/workflows/automation.h"

#include <memory>

#include "app/batch/batch_list_frame.h"
#include "app/batch/batch_recorder.h"
#include "app/catalog/image_source.h"
#include "app/catalog/image_source_frame.h"
#include "app/child/child_window.h"
#include "app/helpers/folder_helpers.h"
#include "app/layer/imager_layer.h"
#include "app/main/main_form.h"
#include "app/params/param_strings.h"
#include "app/settings/form_storage1.h"
#include "app/workflows/auto_save.h"
#include "components/controls/kv_spin.h"
#include "platform/rtl/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/radio_button.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/std_controls.h"

namespace kv {

namespace {

// Passed to the application's help by the help button.
constexpr int32_t kHelpContext = 41121;

// Ends a run from inside the image source's loop.
struct TStopRun {};

}  // namespace

Tautoform::Tautoform(TComponent* AOwner) : TForm(AOwner) {
  SetName("autoform");
  SetCaption("Batch");
  SetPosition(poScreenCenter);
  SetClientSize(700, 470);
  // Set before any settings store hooks the window, so that it runs after
  // every store has restored its controls: the preset wins over the stored choice.
  OnShow = [this](TObject*) { ApplyPreset(); };

  batchlistFrame1 = new TbatchlistFrame(this);
  batchlistFrame1->SetName("batchlistFrame1");
  batchlistFrame1->SetParent(this);
  batchlistFrame1->SetBounds(5, 5, 250, 420);
  // Here only a new recording can be started from the player.
  for (TSpeedButton* b : {batchlistFrame1->PlayButton, batchlistFrame1->PauseButton, batchlistFrame1->StopButton})
    if (b) b->SetVisible(false);
  // mrYes closes the modal dialog, and ShowAutomation then starts a new recording.
  if (batchlistFrame1->RecordButton)
    batchlistFrame1->RecordButton->OnClick = [this](TObject*) { SetModalResult(mrYes); };

  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetName("GroupBox1");
  GroupBox1->SetParent(this);
  GroupBox1->SetCaption("vorher Bild laden");
  GroupBox1->SetBounds(265, 5, 430, 45);
  RadioButton10 = new TRadioButton(this);
  RadioButton10->SetName("RadioButton10");
  RadioButton10->SetParent(GroupBox1);
  RadioButton10->SetCaption("nein");
  RadioButton10->SetBounds(10, 18, 80, 21);
  RadioButton9 = new TRadioButton(this);
  RadioButton9->SetName("RadioButton9");
  RadioButton9->SetParent(GroupBox1);
  RadioButton9->SetCaption("ja, Bilder kommen von");
  RadioButton9->SetBounds(100, 18, 200, 21);
  RadioButton10->SetChecked(true);
  // Both radio buttons refresh whether the image source frame is shown.
  for (TRadioButton* r : {RadioButton10, RadioButton9}) r->OnClick = [this](TObject*) { UpdateControls(); };

  imageSourceframe1 = new TimageSourceframe(this);
  imageSourceframe1->SetName("imageSourceframe1");
  imageSourceframe1->SetParent(this);
  imageSourceframe1->SetBounds(265, 55, 430, 150);

  GroupBox2 = new TGroupBox(this);
  GroupBox2->SetName("GroupBox2");
  GroupBox2->SetParent(this);
  GroupBox2->SetCaption("danach Bild");
  GroupBox2->SetBounds(265, 210, 430, 45);
  CheckBox1 = new TCheckBox(this);
  CheckBox1->SetName("CheckBox1");
  CheckBox1->SetParent(GroupBox2);
  CheckBox1->SetCaption("speichern");
  CheckBox1->SetBounds(10, 18, 100, 21);
  CheckBox2 = new TCheckBox(this);
  CheckBox2->SetName("CheckBox2");
  CheckBox2->SetParent(GroupBox2);
  CheckBox2->SetCaption("schliessen");
  CheckBox2->SetBounds(120, 18, 100, 21);
  // Only the save box has a handler: it enables or disables the auto-save frame.
  CheckBox1->OnClick = [this](TObject*) { UpdateControls(); };

  autosaveframe1 = new Tautosaveframe(this);
  autosaveframe1->SetName("autosaveframe1");
  autosaveframe1->SetParent(this);
  autosaveframe1->SetBounds(265, 260, 430, 150);

  auto button = [this](const char* Name, const std::string& Caption, int32_t X) {
    auto* b = new TButton(this);
    b->SetName(Name);
    b->SetParent(this);
    b->SetCaption(Caption);
    b->SetBounds(X, 435, 100, 27);
    return b;
  };
  RunButton = button("RunButton", "Ausführen", 380);
  RunButton->SetDefault(true);
  // mrOk still passes FormCloseQuery, which keeps the dialog open while no program is selected.
  RunButton->SetModalResult(mrOk);
  EndButton = button("EndButton", "Beenden", 485);
  EndButton->SetCancel(true);
  EndButton->SetModalResult(mrCancel);
  HelpButton = button("HelpButton", "Hilfe", 590);
  HelpButton->OnClick = [](TObject*) {
    if (Application) Application->HelpContext(kHelpContext);
  };

  formstorage1 = new tformstorage1(this);
  formstorage1->SetName("formstorage1");
  formstorage1->BeginLoading();
  const std::pair<const char*, TWinControl*> stored[] = {{"RadioButton10.Checked", RadioButton10},
                                                         {"RadioButton9.Checked", RadioButton9},
                                                         {"CheckBox1.Checked", CheckBox1},
                                                         {"CheckBox2.Checked", CheckBox2}};
  for (const auto& entry : stored) {
    TWinControl* control = entry.second;
    TStoredValue* v = formstorage1->StoredValues().Add();
    v->SetName(entry.first);
    auto get = [control] {
      // Radio buttons are told apart by cast; every other stored control is a check box.
      if (auto* r = dynamic_cast<TRadioButton*>(control)) return r->Checked();
      return static_cast<TCheckBox*>(control)->Checked();
    };
    v->SetValue(TVariant(std::string(get() ? "1" : "0")));
    v->OnSave = [get](TObject*, TVariant& Value) { Value = TVariant(std::string(get() ? "1" : "0")); };
    v->OnRestore = [this, control](TObject*, TVariant& Value) {
      const bool on = StrToIntDef(Trim(Value.AsString()), 0) != 0 || SameText(Trim(Value.AsString()), "True");
      if (auto* r = dynamic_cast<TRadioButton*>(control)) {
        // A radio button is only ever set on, so the stored partner that was on decides the group.
        if (on) r->SetChecked(true);
      } else {
        static_cast<TCheckBox*>(control)->SetChecked(on);
      }
      // Each restore refreshes the frames, so the source frame and save frame match the restored
      // boxes.
      UpdateControls();
    };
  }
  // Set before the store hooks the window's events, so that it chains this.
  OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
  formstorage1->Loaded();
  UpdateControls();
}

void Tautoform::UpdateControls() {
  imageSourceframe1->SetVisible(RadioButton9->Checked());
  autosaveframe1->SetControlsEnabled(CheckBox1->Checked());
}

bool Tautoform::SelectProgram(const std::string& Name) {
  TBatchFileListBox* list = batchlistFrame1->FileListBox1;
  if (!list) return false;
  // Names are matched ignoring case.
  for (int32_t i = 0; i < list->Items().Count(); ++i)
    if (SameText(list->Items().Strings(i), Name)) {
      list->SetItemIndex(i);
      return true;
    }
  // No match clears the selection, so an earlier choice is not run in place of the missing
  // program.
  list->SetItemIndex(-1);
  return false;
}

void Tautoform::FormCloseQuery(TObject*, bool& CanClose) {
  // Only "Ausführen" without a selected program blocks closing; cancel and a new recording close
  // as usual.
  if (ModalResult() != mrOk || !batchlistFrame1->SelectedProgram().empty()) return;
  CanClose = false;
  MessageDlg(FMissingProgram.empty()
                 ? std::string("Bitte wählen Sie ein Batch-Programm.")
                 : "Das Batch-Programm \"" + FMissingProgram + "\" fehlt im Ordner \"" + BatchFolder() +
                       "\". Bitte wählen Sie ein anderes oder nehmen Sie es neu auf.",
             mtWarning, TMsgDlgButtons{mbOK}, 0);
}

// Applied at once and again on show, after the stores have restored their controls.
void Tautoform::Preset(TAutoPreset Value) {
  FPreset = Value;
  ApplyPreset();
}

void Tautoform::ApplyPreset() {
  const TAutoPreset Value = FPreset;
  // The plain batch preset leaves the stored choices untouched.
  if (Value == apBatch) return;
  static const char* const programs[] = {"", "scansave.atp", "Rot Cut Auto.atp", "photocopy.atp"};
  // The missing name is kept for the close-query message.
  FMissingProgram = SelectProgram(programs[Value]) ? "" : programs[Value];
  RadioButton9->SetChecked(true);
  // Earlier pairs win: the scanner and its separation go before the stored choice.
  imageSourceframe1->SetParams(WriteParamInt("SourceMode", 3) + WriteParamBool("seperate", Value == apMultiScan) +
                               imageSourceframe1->GetParams());
  // The photocopy preset does not save; every preset closes the picture afterwards.
  CheckBox1->SetChecked(Value != apPhotocopy);
  CheckBox2->SetChecked(true);
  UpdateControls();
}

TAutomationResult RunAutomation(Tform1& Form, const TAutomationJob& Job) {
  TAutomationResult r;
  int32_t number = Job.StartNumber;
  int32_t total = 0;
  if (Job.Source) {
    const int32_t kind = Job.Source->SourceMode();
    // A total is counted only for source modes 0 and 1; otherwise it stays 0, the progress shows 0
    // and a stop is never taken as complete.
    if (kind == 0 || kind == 1) total = int32_t(ListImageSource(Job.Source->GetParams()).size());
  }
  auto reportProgress = [&] {
    // Pictures that failed to load count toward the progress like processed ones.
    const int32_t dealt = r.Done + r.NotLoaded;
    if (Job.OnImage && !Job.OnImage(dealt, total)) {
      // A stop that comes after the last picture leaves nothing undone: the
      // run is complete, not stopped.
      if (!Job.Source || (total > 0 && dealt >= total)) return;
      r.Stopped = true;
      throw TStopRun{};
    }
  };
  TAutoSaveRun saves;
  // A failure ends the run as a failing line ends a batch: one message, not one per picture.
  auto fail = [&] {
    ++r.Failed;
    r.Stopped = true;
    throw TStopRun{};
  };
  auto step = [&](TObject*) {
    Tchild* child = Form.getchild();
    // Without an open window nothing is played or counted.
    if (!child) return;
    bool keep = false;  // the window stays open: its picture was not saved as asked
    try {
      Form.playbatch(Job.Batch);
    } catch (...) {
      // The failed picture still counts as done before the run ends.
      ++r.Done;
      fail();  // the interpreter has told the user which line failed
    }
    ++r.Done;
    // Fetched again because the batch may have closed or opened windows.
    child = Form.getchild();
    if (Job.Save && child && child->imager1) {
      try {
        // The number carries on from picture to picture, and the run's own
        // names are passed over, so one run never writes two results under one name.
        if (AutoSaveImage(*child->imager1, Job.SaveText, number, nullptr, &saves) == asrSaved) {
          ++r.Saved;
          // Cleared so closing the window does not ask to save it.
          child->modified = false;
        } else {
          ++r.Skipped;
          keep = true;
        }
      } catch (const Exception& e) {
        MessageDlg(e.Message(), mtError, TMsgDlgButtons{mbOK}, 0);
        fail();
      }
    }
    // A skipped picture stays open, as the summary says.
    if (!keep && Job.Close && child) Form.interpreter(&Form, "HIDDEN CLOSE");
    reportProgress();
  };
  // The interpreter has told the user why the file did not open.
  auto notLoaded = [&](const std::string&) {
    ++r.NotLoaded;
    reportProgress();
  };
  // Only TStopRun is caught here; any other exception leaves RunAutomation.
  try {
    if (Job.Source)
      Job.Source->getimages(step, Form, notLoaded);
    else
      step(nullptr);
  } catch (const TStopRun&) {
  }
  // The caller can continue numbering from where this run stopped.
  r.NextNumber = number;
  return r;
}

void ShowAutomation(Tform1& Form, TAutoPreset Preset) {
  // A recording in progress is stopped before the dialog opens.
  if (Form.Recorder().State() == rsRecording) Form.batchstop();
  auto dialog = std::make_unique<Tautoform>(nullptr);
  dialog->Preset(Preset);
  const TModalResult result = dialog->ShowModal();
  if (result == mrYes) {
    Form.batchnew();
    return;
  }
  if (result != mrOk) return;
  TAutomationJob job;
  job.Batch = dialog->batchlistFrame1->SelectedProgram();
  if (job.Batch.empty()) return;
  // The source frame belongs to the dialog, which stays alive until this function returns.
  if (dialog->RadioButton9->Checked()) job.Source = dialog->imageSourceframe1;
  job.Save = dialog->CheckBox1->Checked();
  job.SaveText = dialog->autosaveframe1->GetParams();
  job.StartNumber = dialog->autosaveframe1->KvSpinEdit6->AsInteger();
  job.Close = dialog->CheckBox2->Checked();
  job.OnImage = [&Form](int32_t Done, int32_t Total) {
    // Escape held during the progress report stops the run.
    return !Form.onprogressany(&Form, Total > 0 ? int32_t(int64_t(Done) * 100 / Total) : 0);
  };
  const TAutomationResult r = RunAutomation(Form, job);
  // Resets the progress bar after the run.
  Form.onprogressany(&Form, 0);
  const std::string summary = AutomationSummary(r);
  if (!summary.empty()) MessageDlg(summary, mtInformation, TMsgDlgButtons{mbOK}, 0);
}

std::string AutomationSummary(const TAutomationResult& R) {
  // A run with nothing stopped, skipped, failed or unloaded shows no message.
  if (!R.Stopped && R.Skipped == 0 && R.Failed == 0 && R.NotLoaded == 0) return {};
  // Example: 5 done, 3 saved, 1 skipped and 1 failed gives "5 Bilder bearbeitet, 3 gespeichert, 2
  // nicht gespeichert, abgebrochen." plus the note that unsaved pictures stay open, since a
  // failure also stops the run.
  return Format("Automatisierung: %d %s bearbeitet, %d gespeichert, %d nicht gespeichert", R.Done,
                R.Done == 1 ? "Bild" : "Bilder", R.Saved, R.Skipped + R.Failed) +
         (R.NotLoaded > 0 ? Format(", %d nicht geladen", R.NotLoaded) : std::string()) +
         (R.Stopped ? ", abgebrochen." : ".") +
         (R.Skipped + R.Failed > 0 ? " Nicht gespeicherte Bilder bleiben geöffnet." : "");
}

}  // namespace kv
