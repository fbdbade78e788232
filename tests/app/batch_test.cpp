/*
 * Tests the batch layer of the editor: how lines are escaped in batch files, how the recorder
 * gathers, pauses and saves lines, how the player runs a file line by line, and how the history
 * window keeps and walks its lines. The fixture points the program, user-data and registry folders
 * at a temporary folder before it builds the main form, so every saved batch and setting lands
 * there. Recorder tests drive the form's batchnew, batchpause and batchstop with scripted dialog
 * answers. Player tests hand PlayBatch a runner that logs each line, and read the form's BatchBusy
 * count from inside it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/batch/batch_escapes.h"
#include "app/batch/batch_player.h"
#include "app/batch/batch_recorder.h"
#include "app/batch/batch_window.h"
#include "app/main/forms_on_demand.h"
#include "app/main/main_form.h"
#include "platform/system/paths.h"
#include "platform/system/registry_hive.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/list_box.h"
#include "platform/ui/panel.h"
#include "platform/ui/qt_app.h"
#include "platform/ui/std_controls.h"
#include "support/temp_files.h"

namespace kv {
namespace {

TEST(BatchEscapes, Table) {
  struct TCase {
    const char* Command;
    const char* InFile;
  };
  // Each pair must hold both ways. "\r" is written as "/n" and "\n" as "/r", so "a\r\nb" becomes
  // "a/n/rb". A literal "/" is doubled, so "//" becomes "////".
  const TCase cases[] = {
      {"WRITETEXT Text=\"one\rtwo\"", "WRITETEXT Text=\"one/ntwo\""},
      {"WRITETEXT Text=\"a\r\nb\"", "WRITETEXT Text=\"a/n/rb\""},
      {"X Text=\"//\"", "X Text=\"////\""},
      {"OPEN FileName=\"/home/u/x.jpg\"", "OPEN FileName=\"//home//u//x.jpg\""},
      {"", ""},
      {"/", "//"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(EscapeBatchLine(c.Command), c.InFile) << c.Command;
    EXPECT_EQ(UnescapeBatchLine(c.InFile), c.Command) << c.InFile;
  }
  // Hand-written lines: an unknown pair keeps both characters, a lone "/" at the end stays.
  EXPECT_EQ(UnescapeBatchLine("OPEN FileName=\"/tmp/a.png\""), "OPEN FileName=\"/tmp/a.png\"");
  // Unescaping "a///x": the first "//" gives "/", then "/x" is no known pair and keeps both
  // characters, so the result is "a//x".
  EXPECT_EQ(UnescapeBatchLine("a/"), "a/");
  EXPECT_EQ(UnescapeBatchLine("a///x"), "a//x");
}

class BatchFixture : public test::TTempFolderTest {
 protected:
  // The folders are set before the form is made, so the form finds its settings in Dir from the
  // start.
  void SetUp() override {
    TTempFolderTest::SetUp();
    EnsureQtApplication();
    SetProgramFolder(Dir);
    SetUserDataFolder(Dir);
    SetRegistryFolder(Dir);
    Form = std::make_unique<Tform1>(nullptr);
  }
  // The form is destroyed while the folders still point at Dir; only then are they reset.
  void TearDown() override {
    Form.reset();
    SetRegistryFolder("");
    SetProgramFolder("");
    SetUserDataFolder("");
    TTempFolderTest::TearDown();
  }
  // Copies the recorder's list into a vector, so tests can compare it in a single step.
  std::vector<std::string> Recorded() {
    std::vector<std::string> r;
    for (int32_t i = 0; i < Form->Recorder().Recording().Count(); ++i) r.push_back(Form->Recorder().Recording().Get(i));
    return r;
  }
  std::unique_ptr<Tform1> Form;
};

using BatchRecorder = BatchFixture;

TEST_F(BatchRecorder, RecordPauseResumeStopAndSave) {
  TScriptedDialogsScope dialogs;
  int changes = 0;
  Form->Recorder().OnChange = [&] { ++changes; };
  // This line must be gone after the confirmed batchnew below, which shows that a new recording
  // starts from an empty list.
  Form->Recorder().Recording().Add("left over");

  dialogs->Answer(mrOk);
  Form->batchnew();
  ASSERT_EQ(dialogs->Shown.size(), 1u);
  EXPECT_NE(dialogs->Shown[0].Text.find("Alle folgenden Schritte werden aufgenommen"), std::string::npos);
  EXPECT_EQ(Form->Recorder().State(), rsRecording);
  EXPECT_TRUE(Recorded().empty());

  Form->LogLine("WRITETEXT Text=\"a\r\nb\"");
  Form->batchpause();
  EXPECT_EQ(Form->Recorder().State(), rsPaused);
  Form->LogLine("INVERT");  // paused: left out
  // A paused recorder resumes without asking: the dialog count stays at one.
  Form->batchnew();         // resumes without asking
  EXPECT_EQ(dialogs->Shown.size(), 1u);
  EXPECT_EQ(Form->Recorder().State(), rsRecording);
  Form->LogLine("X Text=\"//\"");
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"WRITETEXT Text=\"a\r\nb\"", "X Text=\"//\""}));

  dialogs->AnswerInput(true, "job");
  Form->batchstop();
  EXPECT_EQ(Form->Recorder().State(), rsIdle);
  EXPECT_EQ(dialogs->Shown.back().Caption, "Aufnahme gestoppt");
  EXPECT_EQ(dialogs->Shown.back().Text, "Bitte geben Sie einen Namen für die Aufnahme an");
  // The saved file holds each line escaped and ended with "\r\n", in the form BatchEscapes checks.
  EXPECT_EQ(test::ReadText(Dir + "Batch/job.atp"), "WRITETEXT Text=\"a/n/rb\"\r\nX Text=\"////\"\r\n");
  EXPECT_GE(changes, 5);

  // Played back, the file gives the lines as they were recorded.
  std::vector<std::string> played;
  PlayBatch(*Form, Dir + "Batch/job.atp", [&](const std::string& Line) { played.push_back(Line); });
  // Playback undoes the escapes and puts "HIDDEN " before each line.
  EXPECT_EQ(played, (std::vector<std::string>{"HIDDEN WRITETEXT Text=\"a\r\nb\"", "HIDDEN X Text=\"//\""}));
}

TEST_F(BatchRecorder, CancelKeepsTheLinesUntilTheNextRecording) {
  TScriptedDialogsScope dialogs;
  dialogs->Answer(mrCancel);
  // With the dialog cancelled, the state stays idle and recording does not start.
  Form->batchnew();  // not confirmed
  EXPECT_EQ(Form->Recorder().State(), rsIdle);
  dialogs->Answer(mrOk);
  Form->batchnew();
  // The "ALREADYDONE " prefix is dropped, and only "INVERT" is recorded.
  Form->LogLine("ALREADYDONE INVERT");
  Form->LogLine("GRAY");
  // Declining the name prompt saves nothing, and the Batch folder is not made. The lines stay in
  // the list.
  dialogs->AnswerInput(false, "");
  Form->batchstop();
  EXPECT_EQ(Form->Recorder().State(), rsIdle);
  EXPECT_FALSE(std::filesystem::exists(Dir + "Batch"));
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"INVERT", "GRAY"}));

  // Stopping while idle still saves what the list holds.
  dialogs->AnswerInput(true, "again");
  Form->batchstop();
  EXPECT_EQ(test::ReadText(Dir + "Batch/again.atp"), "INVERT\r\nGRAY\r\n");

  dialogs->Answer(mrOk);
  // Only a confirmed new recording clears the kept lines.
  Form->batchnew();
  EXPECT_TRUE(Recorded().empty());
}

TEST_F(BatchRecorder, NamesCannotLeaveTheBatchFolder) {
  TScriptedDialogsScope dialogs;
  // A parent step, a path separator, or an empty name each raise EBatchName before anything is
  // written, so neither the file nor the Batch folder appears.
  for (const char* name : {"../escape", "..", "a/b", ""}) {
    dialogs->AnswerInput(true, name);
    EXPECT_THROW(Form->batchstop(), EBatchName) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(Dir + "escape.atp"));
  EXPECT_FALSE(std::filesystem::exists(Dir + "Batch"));
  // Spaces and dots inside a name are allowed.
  EXPECT_TRUE(ValidBatchName("my job .v2"));
}

using BatchPlayer = BatchFixture;

TEST_F(BatchPlayer, ThirdLineFailsBusyCleared) {
  // The first line has blanks around it and the second has escaped slashes. The runner gets both
  // trimmed and unescaped. "NEVER" follows the failing line and must not run.
  test::WriteText(Dir + "job.atp", "  NEWIMAGE Width=10  \r\nHIDDEN OPEN FileName=\"//tmp//a.png\"\r\nBAD\r\nNEVER\r\n");
  std::vector<std::string> ran;
  std::vector<int32_t> busy;
  auto runner = [&](const std::string& Line) {
    ran.push_back(Line);
    busy.push_back(Form->BatchBusy);
    if (Line == "HIDDEN BAD") throw Exception("failed");
  };
  EXPECT_THROW(PlayBatch(*Form, Dir + "job.atp", runner), Exception);
  EXPECT_EQ(ran, (std::vector<std::string>{"HIDDEN NEWIMAGE Width=10", "HIDDEN OPEN FileName=\"/tmp/a.png\"", "HIDDEN BAD"}));
  // BatchBusy is 1 while each line runs. The player sets it back to 0 even though the third line
  // throws.
  EXPECT_EQ(busy, (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(Form->BatchBusy, 0);
  EXPECT_FALSE(Form->Busy());
}

TEST_F(BatchPlayer, NestedPlayersStayBusyUntilTheOuterEnds) {
  test::WriteText(Dir + "inner.atp", "A\r\n");
  test::WriteText(Dir + "outer.atp", "PLAY\r\nB\r\nQUIT\r\n");
  std::vector<std::string> log;
  std::function<void(const std::string&)> runner = [&](const std::string& Line) {
    log.push_back(Line + " " + std::to_string(Form->BatchBusy));
    // Starting a player from inside the runner nests it: BatchBusy rises to 2 for the inner file
    // and is 1 again when B runs.
    if (Line == "HIDDEN PLAY") PlayBatch(*Form, Dir + "inner.atp", runner);
  };
  PlayBatch(*Form, Dir + "outer.atp", runner);
  // QUIT runs with the busy state already ended, so closing is not refused.
  EXPECT_EQ(log, (std::vector<std::string>{"HIDDEN PLAY 1", "HIDDEN A 2", "HIDDEN B 1", "HIDDEN QUIT 0"}));
  EXPECT_EQ(Form->BatchBusy, 0);
}

TEST_F(BatchPlayer, MissingFileIsReported) {
  TScriptedDialogsScope dialogs;
  dialogs->Answer(IDOK);
  bool ran = false;
  // With no file, the runner is never called and one dialog names the file. BatchBusy stays 0.
  PlayBatch(*Form, Dir + "none.atp", [&](const std::string&) { ran = true; });
  EXPECT_FALSE(ran);
  ASSERT_EQ(dialogs->Shown.size(), 1u);
  EXPECT_NE(dialogs->Shown[0].Text.find("none.atp"), std::string::npos);
  EXPECT_EQ(Form->BatchBusy, 0);
}

TEST_F(BatchPlayer, HistoryLinesWaitForARunningBatch) {
  TScriptedDialogsScope dialogs;
  dialogs->Answer(mrOk);
  // Two answers are queued, one for each refusal: the double click and the Enter key.
  dialogs->Answer(mrOk);
  auto* w = new Tbatchwindowform(Form.get());
  w->AddLine("NEWIMAGE Width=5 Height=5", 50);
  w->TextListBox1->SetItemIndex(0);
  // BatchBusy is set by hand to act as a running batch.
  Form->BatchBusy = 1;
  w->TextListBox1DblClick(w->TextListBox1);
  uint16_t key = VK_RETURN;
  w->Edit1KeyDown(w->Edit1, key, {});
  Form->BatchBusy = 0;
  // Nothing ran, so nothing was logged; the user was told twice.
  EXPECT_EQ(w->TextListBox1->Items().Count(), 1);
  ASSERT_EQ(dialogs->Shown.size(), 2u);
  EXPECT_EQ(dialogs->Shown[1].Text, "Es wird gerade eine Batch ausgeführt. Warten Sie bis diese zu Ende ist.");
  // The double click still copied the line into the edit field; only running it was refused.
  EXPECT_EQ(w->Edit1->Text(), "NEWIMAGE Width=5 Height=5");
}

// The editor makes its history window when it is first shown: the lines run
// before are in it, as many as it keeps.
TEST(BatchWindow, LinesRunBeforeTheWindowIsMadeAreInIt) {
  EnsureQtApplication();
  ASSERT_EQ(batchwindowform, nullptr);
  // No window exists yet and on-demand mode is off, so this line is not kept.
  AddHistoryLine("OUTSIDE");  // outside the editor only a window takes lines
  SetToolWindowsOnDemand(true);
  // 52 lines into a history that keeps 50: LINE1 and LINE2 fall out, so the window starts at
  // LINE3.
  for (int i = 1; i <= 52; ++i) AddHistoryLine("LINE" + std::to_string(i));
  EXPECT_EQ(batchwindowform, nullptr);
  // The window is built only here, on first request, and it is filled from the lines kept so far.
  Tbatchwindowform* w = BatchWindowForm();
  SetToolWindowsOnDemand(false);
  ASSERT_NE(w, nullptr);
  TStrings& items = w->TextListBox1->Items();
  ASSERT_EQ(items.Count(), 50);
  EXPECT_EQ(items.Get(0), "LINE3");
  EXPECT_EQ(items.Get(49), "LINE52");
  AddHistoryLine("AFTER");
  EXPECT_EQ(items.Get(49), "AFTER");
  delete w;
  // Deleting the window clears the global pointer. With on-demand mode off, no new window is made.
  EXPECT_EQ(BatchWindowForm(), nullptr);
}

// The history window keeps its own store: its place and size come back in
// the next run (a new window reading the same settings).
TEST(BatchWindow, PlaceAndSizeComeBackInTheNextRun) {
  EnsureQtApplication();
  test::TScratchFolder folder;
  // Place and size are stored under this scratch folder, where the second window reads them back.
  SetRegistryFolder(folder.Path());
  TForm owner(nullptr);
  {
    auto* w = new Tbatchwindowform(&owner);
    w->Show();
    w->SetBounds(70, 90, 500, 300);
    w->Close();
    delete w;
  }
  auto* again = new Tbatchwindowform(&owner);
  again->Show();
  EXPECT_EQ(again->BoundsRect(), Bounds(70, 90, 500, 300));
  delete again;
  SetRegistryFolder("");
}

TEST(BatchWindow, HistoryKeepsMaxLinesAndKeysWalkIt) {
  EnsureQtApplication();
  TForm owner(nullptr);
  auto* w = new Tbatchwindowform(&owner);
  EXPECT_EQ(batchwindowform, w);
  EXPECT_EQ(w->Caption(), "Batch");
  // 51 lines at a limit of 50 drop LINE1.
  for (int i = 1; i <= 51; ++i) w->AddLine("LINE" + std::to_string(i), 50);
  TStrings& items = w->TextListBox1->Items();
  ASSERT_EQ(items.Count(), 50);
  EXPECT_EQ(items.Get(0), "LINE2");
  EXPECT_EQ(items.Get(49), "LINE51");
  // The list scrolls so the newest line is on top.
  EXPECT_EQ(w->TextListBox1->TopIndex(), 49);

  // A limit below one still shows the newest line.
  w->AddLine("ONLY", 0);
  EXPECT_EQ(items.Count(), 1);

  for (const char* s : {"A", "B", "C"}) w->AddLine(s, 50);
  // The items are now ONLY, A, B, C, so index 1 is "A".
  w->TextListBox1->SetItemIndex(1);
  w->TextListBox1Click(w->TextListBox1);
  EXPECT_EQ(w->Edit1->Text(), "A");
  uint16_t key = VK_UP;
  w->Edit1KeyDown(w->Edit1, key, {});
  // The arrow key is used up (set to 0) and moves the selection up, loading that line into the
  // edit field.
  EXPECT_EQ(key, 0);
  EXPECT_EQ(w->TextListBox1->ItemIndex(), 0);
  EXPECT_EQ(w->Edit1->Text(), "ONLY");
  key = VK_UP;
  w->Edit1KeyDown(w->Edit1, key, {});  // stays on the first
  EXPECT_EQ(w->TextListBox1->ItemIndex(), 0);
  for (int i = 0; i < 5; ++i) {
    key = VK_DOWN;
    w->Edit1KeyDown(w->Edit1, key, {});
  }
  // Five steps down from index 0 stop at index 3, the last of the four items.
  EXPECT_EQ(w->TextListBox1->ItemIndex(), 3);  // stops on the last
  EXPECT_EQ(w->Edit1->Text(), "C");
  key = 'X';
  w->Edit1KeyDown(w->Edit1, key, {});
  EXPECT_EQ(key, 'X');  // other keys act normally

  w->Panel1->SetWidth(333);
  // The edit field follows the panel's client width when the panel is resized.
  EXPECT_EQ(w->Edit1->Width(), w->Panel1->ClientWidth());
  delete w;
  EXPECT_EQ(batchwindowform, nullptr);
}

}  // namespace
}  // namespace kv
