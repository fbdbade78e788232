// Numbered copies from a fake memory card: restarting numbers, sound memos,
// names already in the target folder, moving, and case-folding targets.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/params/param_strings.h"
#include "app/tools/numbered_copies.h"
#include "platform/ui/std_controls.h"
#include "command_fixture.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using namespace kv::test;

class NumberedCopies : public CommandTest {
 protected:
  void Put(const std::string& Path, const std::string& Text) {
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    WriteText(Path, Text);
  }
  std::string Line(const std::string& Target, const std::string& Card, int32_t Mode) {
    return "COPYNUMBER TargetDir=\"" + Target + "\" FileMode=" + std::to_string(Mode) +
           " Comments=1 SourceMode=1 Dir=\"" + Card + "\" Subdirs=1 Sort1=1 OpenTarget=0";
  }
};

TEST_F(NumberedCopies, NamesAndRuns) {
  EXPECT_EQ(NumberedName(8, "DSC0001", FindNumberRun("DSC0001")), "DSC0008");
  EXPECT_EQ(NumberedName(10, "P9", FindNumberRun("P9")), "P10");
  EXPECT_EQ(NumberedName(1, "IMG", FindNumberRun("IMG")), "IMG-1");
  const TNumberRun r = FindNumberRun("a12b0345c");
  EXPECT_EQ(r.Start, 5);
  EXPECT_EQ(r.End, 8);
  EXPECT_EQ(r.Value, 345);
}

// The target folder is read as the file edits read a name: a quote inside a
// folder name stays, the quotes around a whole name go.
TEST_F(NumberedCopies, TheDialogKeepsQuotesThatArePartOfTheTarget) {
  const std::string existing = Dir + "Abzüge \"Rom\"";
  std::filesystem::create_directories(existing);
  struct TCase {
    std::string Text, Target;
  };
  for (const TCase& c : {TCase{existing, existing}, TCase{Dir + "Fotos 13\" neu", Dir + "Fotos 13\" neu"},
                         TCase{"\"" + Dir + "mit Blank\"", Dir + "mit Blank"}}) {
    Tdiginform w(nullptr);
    w.TargetEdit->SetText(c.Text);
    EXPECT_EQ(ReadParamString(w.BuildLine(), "TargetDir", ""), c.Target) << c.Text;
  }
}

TEST_F(NumberedCopies, CardWithRestartingNumbersIntoAFilledFolder) {
  const std::string card = Dir + "card/", target = Dir + "target";
  Put(card + "DCIM/100/DSC0001.JPG", "a1");
  Put(card + "DCIM/100/DSC0001.WAV", "memo");
  Put(card + "DCIM/100/DSC0002.JPG", "a2");
  Put(card + "DCIM/101/DSC0001.JPG", "b1");
  Put(card + "DCIM/101/IMG.JPG", "img");
  for (int i = 1; i <= 3; ++i) Put(target + "/DSC000" + std::to_string(i) + ".JPG", "old" + std::to_string(i));

  ASSERT_TRUE(CommandTest::Line(Line(target, card, 0)));
  const std::string t = target + "/";
  EXPECT_EQ(ReadText(t + "DSC0004.JPG"), "a1");
  EXPECT_EQ(ReadText(t + "DSC0004.JPG.wav"), "memo");
  EXPECT_EQ(ReadText(t + "DSC0005.JPG"), "a2");
  EXPECT_EQ(ReadText(t + "DSC0006.JPG"), "b1");
  EXPECT_EQ(ReadText(t + "IMG-1.JPG"), "img");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(ReadText(t + "DSC000" + std::to_string(i) + ".JPG"), "old" + std::to_string(i));
  EXPECT_TRUE(std::filesystem::exists(card + "DCIM/100/DSC0001.JPG"));  // copied, not moved

  // Moving the same card again continues after the copies.
  ASSERT_TRUE(CommandTest::Line(Line(target, card, 1)));
  EXPECT_EQ(ReadText(t + "DSC0007.JPG"), "a1");
  EXPECT_EQ(ReadText(t + "DSC0007.JPG.wav"), "memo");
  EXPECT_EQ(ReadText(t + "IMG-2.JPG"), "img");
  EXPECT_FALSE(std::filesystem::exists(card + "DCIM/100/DSC0001.JPG"));
  EXPECT_FALSE(std::filesystem::exists(card + "DCIM/100/DSC0001.WAV"));

  // Nothing left to copy: the message.
  ASSERT_TRUE(CommandTest::Line(Line(target, card, 0)));
  EXPECT_TRUE(ShownText(kNoFilesSelected));
}

TEST_F(NumberedCopies, LongerNumbersAndTwoSourcesOfOneName) {
  const std::string target = Dir + "t/";
  std::filesystem::create_directories(target);
  for (int i = 1; i <= 9; ++i) WriteText(target + "P" + std::to_string(i) + ".JPG", "x");
  WriteText(Dir + "P9.JPG", "new");
  TCopyPlan plan = PlanNumberedCopies({Dir + "P9.JPG"}, target, false, false);
  ASSERT_EQ(plan.Targets.size(), 1u);
  EXPECT_EQ(plan.Targets[0], target + "P10.JPG");
  plan = PlanNumberedCopies({Dir + "a/DSC0001.JPG", Dir + "b/DSC0001.JPG"}, Dir + "empty/", false, false);
  EXPECT_EQ(plan.Targets, (std::vector<std::string>{Dir + "empty/DSC0001.JPG", Dir + "empty/DSC0002.JPG"}));
}

TEST_F(NumberedCopies, CaseFoldingTargetsCollideOnCase) {
  const std::string target = Dir + "fold/";
  std::filesystem::create_directories(target);
  WriteText(target + "dsc0001.jpg", "old");
  EXPECT_EQ(PlanNumberedCopies({Dir + "DSC0001.JPG"}, target, false, true).Targets[0], target + "DSC0002.JPG");
  EXPECT_EQ(PlanNumberedCopies({Dir + "DSC0001.JPG"}, target, false, false).Targets[0], target + "DSC0001.JPG");
  EXPECT_FALSE(FolderFoldsCase(target));  // the scratch folder is on a case-sensitive file system
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target), {}), 1);  // the probe is gone
}

TEST_F(NumberedCopies, NeverOverwrites) {
  const std::string target = Dir + "n/";
  std::filesystem::create_directories(target);
  WriteText(Dir + "src.JPG", "new");
  WriteText(target + "taken.JPG", "old");
  TCopyPlan plan;
  plan.Sources = {Dir + "src.JPG"};
  plan.Targets = {target + "taken.JPG"};
  EXPECT_EQ(TransferFiles(plan, false), plan.Sources);
  EXPECT_EQ(TransferFiles(plan, true), plan.Sources);
  EXPECT_EQ(ReadText(target + "taken.JPG"), "old");
  EXPECT_EQ(ReadText(Dir + "src.JPG"), "new");
}

TEST_F(NumberedCopies, AMemoGoesOnlyWithItsPictureAndAMovedLinkStillLeadsToItsFile) {
  const std::string card = Dir + "karte/", target = Dir + "m/";
  std::filesystem::create_directories(target);
  Put(card + "DSC0001.JPG", "bild");
  Put(card + "DSC0001.WAV", "memo");
  const TCopyPlan plan = PlanNumberedCopies({card + "DSC0001.JPG"}, target, true, false);
  ASSERT_EQ(plan.Sources.size(), 2u);
  // The picture is refused (its name taken since the plan, as a full disk refuses it): the memo stays too.
  WriteText(plan.Targets[0], "dazwischen");
  EXPECT_EQ(TransferFiles(plan, true), plan.Sources);
  EXPECT_EQ(ReadText(card + "DSC0001.JPG"), "bild");
  EXPECT_EQ(ReadText(card + "DSC0001.WAV"), "memo");
  EXPECT_FALSE(std::filesystem::exists(plan.Targets[1]));

  // Moved by the command, a relative link still leads to its picture.
  Put(Dir + "lager/echt.JPG", "echt");
  std::filesystem::create_directories(Dir + "karte2");
  std::filesystem::create_symlink("../lager/echt.JPG", Dir + "karte2/L0001.JPG");
  ASSERT_TRUE(CommandTest::Line(Line(Dir + "ziel", Dir + "karte2/", 1)));
  EXPECT_TRUE(std::filesystem::is_symlink(Dir + "ziel/L0001.JPG"));
  EXPECT_EQ(ReadText(Dir + "ziel/L0001.JPG"), "echt");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Dir + "karte2/L0001.JPG")));
}

// A picture's own comments go with it under its new number, moved or copied,
// so none is left to attach to the next picture the camera names the same;
// a number whose comment names are in use is skipped, so none is adopted.
TEST_F(NumberedCopies, APicturesOwnCommentsGoWithItAndNoneIsAdopted) {
  const std::string card = Dir + "karte/", target = Dir + "ziel/";
  Put(card + "DSC0001.JPG", "eins");
  Put(card + "DSC0001.JPG.txt", "notiz");
  Put(card + "DSC0001.JPG.wav", "ton");
  Put(card + "DSC0001.WAV", "memo");  // the picture has a sound comment of its own already
  Put(card + "DSC0002.JPG", "zwei");
  Put(target + "DSC0001.JPG.txt", "liegen geblieben");
  for (const int32_t mode : {0, 1}) {
    ASSERT_TRUE(CommandTest::Line(Line(target, card, mode))) << mode;
    const std::string one = target + (mode ? "DSC0004.JPG" : "DSC0002.JPG");
    EXPECT_EQ(ReadText(one), "eins") << mode;
    EXPECT_EQ(ReadText(one + ".txt"), "notiz") << mode;
    EXPECT_EQ(ReadText(one + ".wav"), "ton") << mode;
    EXPECT_EQ(std::filesystem::exists(card + "DSC0001.JPG.txt"), mode == 0);
    EXPECT_EQ(std::filesystem::exists(card + "DSC0001.JPG.wav"), mode == 0);
  }
  EXPECT_FALSE(std::filesystem::exists(target + "DSC0001.JPG"));
  EXPECT_EQ(ReadText(target + "DSC0001.JPG.txt"), "liegen geblieben");
  EXPECT_EQ(ReadText(target + "DSC0003.JPG"), "zwei");
  EXPECT_EQ(ReadText(target + "DSC0005.JPG"), "zwei");
  EXPECT_EQ(ReadText(card + "DSC0001.WAV"), "memo");
}

}  // namespace
}  // namespace kv
