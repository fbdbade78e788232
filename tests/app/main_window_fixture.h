// A main window for the tests of the windows and lines that live in it. Its
// stored settings go to a scratch registry (never the user's, and never left
// behind for the next test), and it shows no welcome window, so its client
// area holds exactly the windows a test opens.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/main/main_form.h"
#include "imaging/model/parallel_rows.h"
#include "platform/rtl/file_utils.h"
#include "platform/system/paths.h"
#include "platform/system/registry_hive.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/qt_app.h"
#include "support/temp_files.h"

namespace kv::test {

class TMainWindowTest : public TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
    EnsureQtApplication();
    SetRegistryFolder(Dir + "reg");
    CancelFlag = false;
  }
  void TearDown() override {
    Form.reset();
    Pump();
    SetRegistryFolder("");
    CancelFlag = false;
    TTempFolderTest::TearDown();
  }
  // Makes Form, W x H, and shows it.
  Tform1& ShowMainWindow(int32_t W, int32_t H) {
    Form = std::make_unique<Tform1>(nullptr);
    Form->SetBounds(0, 0, W, H);
    Form->SetStoredBool("NoWelcome", true);
    Form->Show();
    Pump();
    return *Form;
  }
  static void Pump() {
    if (!Application) return;
    for (int i = 0; i < 3; ++i) Application->ProcessMessages();
  }

  std::unique_ptr<Tform1> Form;
};

// The main window as the program starts it (DoCreate, then shown), with the
// program and data folders in the scratch folder and scripted dialogs.
class TStartedMainWindowTest : public TMainWindowTest {
 protected:
  void SetUp() override {
    TMainWindowTest::SetUp();
    OldDir = GetCurrentDir();  // showing the window enters the program folder
    SetProgramFolder(Dir);
    SetUserDataFolder(Dir);
    Dialogs.emplace();
    (*Dialogs)->OnUnexpected = [](const std::string&) {};
    RunMode = 0;
  }
  void TearDown() override {
    Form.reset();
    Pump();
    Dialogs.reset();
    SetProgramFolder("");
    SetUserDataFolder("");
    SetKernelThreadsSetting(0);
    SetCurrentDir(OldDir);
    TMainWindowTest::TearDown();
  }
  // Creates and shows the main window as the program does.
  Tform1& Start() {
    Form = std::make_unique<Tform1>(nullptr);
    Form->DoCreate();
    Form->SetBounds(0, 0, 900, 700);
    Form->SetStoredBool("NoWelcome", true);
    Form->Show();
    Pump();
    return *Form;
  }

  std::string OldDir;
  std::optional<TScriptedDialogsScope> Dialogs;
};

}  // namespace kv::test
