// A batch run without a display, by the program itself: nobody can answer its
// questions, so a changed picture is never saved over its file unless the
// batch saved it, the run always ends, and standard error and the exit status
// say what was left unsaved and which line failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/batch/batch_escapes.h"
#include "app/batch/run_status.h"
#include "app/params/param_strings.h"
#include "app/tools/tool_files.h"
#include "platform/graphics/bitmap.h"
#include "support/bitmap_patterns.h"
#include "support/other_user.h"
#include "support/program_batch.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using namespace kv::test;

class HeadlessBatch : public TProgramBatchTest {};

// The sort a user picked in an earlier run is the one new catalogs take in
// the next: the stored "CatalogSort" counts from the start, not only after a
// click on the sort menu. Two runs in one home.
TEST_F(HeadlessBatch, TheStoredCatalogSortHoldsFromTheNextStart) {
  ASSERT_EQ(Run({"QUIT"}, 120).Status, 0);
  // The user's choice as the menus store it: by folder and name, the trailing number as a value.
  bool stored = false;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Dir + "config")) {
    if (!e.is_regular_file()) continue;
    std::string text = ReadText(e.path().string());
    const size_t at = text.find("\"CatalogSort\"=");
    if (at == std::string::npos) continue;
    const size_t end = text.find_first_of("\r\n", at);
    text.replace(at, end - at, "\"CatalogSort\"=\" Sort1=1\"");
    WriteText(e.path().string(), text);
    stored = true;
  }
  ASSERT_TRUE(stored) << "no stored catalog sort in the first run's settings";
  const std::string catalog = Dir + "neu.pcf";
  std::vector<std::string> lines{"NEWCATALOG"};
  for (const char* f : {"foto10.jpg", "foto2.jpg", "bild1.png"})
    lines.push_back("ADDCATALOG filename=\"" + Dir + f + "\"");
  lines.push_back("SAVEAS FileName=\"" + catalog + "\"");
  lines.push_back("QUIT");
  const TProgramRun r = Run(lines, 120);
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_EQ(ReadText(catalog), Dir + "bild1.png\n" + Dir + "foto2.jpg\n" + Dir + "foto10.jpg\n") << r.Output;
}

// Changed and left so, whether QUIT ends the batch or the batch simply ends:
// the file stays as it was, and the run says which picture went unsaved.
TEST_F(HeadlessBatch, ChangedPicturesAreNotSavedOverTheirFiles) {
  struct TCase {
    const char* File;
    const char* Change;
    bool Quit;
  };
  for (const TCase& c : {TCase{"photo.jpg", "RESIZE Width=5 Height=5", true},
                         TCase{"photo.png", "EFFECT Name=Invert", true},
                         TCase{"other.png", "EFFECT Name=Invert", false}}) {
    Photo(c.File);
    const std::vector<uint8_t> before = ReadBytes(Dir + c.File);
    std::vector<std::string> lines{Open(c.File), c.Change};
    if (c.Quit) lines.push_back("QUIT");
    const TProgramRun r = Run(lines);
    EXPECT_EQ(r.Status, 1) << c.File << "\n" << r.Output;
    EXPECT_TRUE(ReadBytes(Dir + c.File) == before) << c.File << " was written";
    EXPECT_NE(r.Output.find(Dir + c.File + " speichern? -> Nein"), std::string::npos) << r.Output;
  }
}

// Nobody can name an unnamed picture or catalog: the run does not wait for
// anyone, it ends at once and says which one it left.
TEST_F(HeadlessBatch, AnUnnamedPictureOrCatalogEndsTheRunUnsaved) {
  struct TCase {
    std::vector<std::string> Lines;
    const char* Said;
  };
  const TCase cases[] = {
      {{"NEWIMAGE Width=8 Height=8", "QUIT"}, "Datei !unbenannt1 speichern? -> Nein"},
      {{"NEWIMAGE Width=8 Height=8"}, "Datei !unbenannt1 speichern? -> Nein"},
      {{"NEWCATALOG", "ADDCATALOG filename=\"" + Dir + "a.png\"", "QUIT"}, "Änderungen von !unbenannt1 speichern? -> Nein"},
  };
  for (const TCase& c : cases) {
    const TProgramRun r = Run(c.Lines, 60);
    EXPECT_EQ(r.Status, 1) << r.Output;  // 124: the deadline ended it
    EXPECT_NE(r.Output.find(c.Said), std::string::npos) << r.Output;
  }
}

// What the batch saved is all there is to save: the run ends with 0 and asks nothing.
TEST_F(HeadlessBatch, ABatchThatSavedEverythingEndsWithZero) {
  Photo("photo.png");
  const std::vector<uint8_t> before = ReadBytes(Dir + "photo.png");
  const TProgramRun r = Run({Open("photo.png"), "EFFECT Name=Invert", "SAVEAS FileName=\"" + Dir + "negative.png\"",
                             "NEWIMAGE Width=8 Height=8", "SAVEAS FileName=\"" + Dir + "new.png\"", "QUIT"});
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_EQ(r.Output.find("speichern?"), std::string::npos) << r.Output;
  EXPECT_TRUE(ReadBytes(Dir + "photo.png") == before) << "the source was written";
  TBitmap negative, fresh;
  LoadToolPicture(Dir + "negative.png", negative);
  LoadToolPicture(Dir + "new.png", fresh);
  EXPECT_EQ(negative.Width(), 10);
  EXPECT_EQ(static_cast<const TBGRPixel*>(negative.ScanLine(0))[0], (TBGRPixel{255, 255, 55}));
  EXPECT_EQ(fresh.Width(), 8);
}


// A line that fails ends the run with a status of its own, whatever else was
// left unsaved: a hand-written path whose "/n" the file reads as a line break
// is refused, and nothing after it runs. Standard error names the file and
// the line, in sentences on one line each.
TEST_F(HeadlessBatch, AFailedLineEndsTheRunWithItsOwnStatus) {
  Photo("photo.png");
  std::filesystem::create_directories(Dir + "neu");
  Photo("neu/a.png");
  // The test's folder written as it must be, the folder "neu" as a user
  // might write it by mistake.
  const std::string folder = Dir.substr(0, Dir.size() - 1), broken = EscapeBatchLine(folder) + "/neu/a.png";
  struct TCase {
    std::vector<std::string> FileLines;  // as a user writes them into the file
    const char* Failed;                  // the line standard error names
  };
  const TCase cases[] = {
      {{"Open FileName=\"" + broken + "\"", "EFFECT Name=Invert", "SAVEAS FileName=\"" + EscapeBatchLine(Dir) + "out.png\"", "QUIT"},
       "Zeile 1 von "},
      {{"OPEN FileName=\"" + EscapeBatchLine(Dir) + "photo.png\"", "EFFECT Name=Invert",
        "RESIZE Width=5 Height=5 Resample=1 ResampleFilter=99", "SAVEAS FileName=\"" + EscapeBatchLine(Dir) + "out.png\""},
       "Zeile 3 von "},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> lines;
    for (const std::string& l : c.FileLines) lines.push_back(UnescapeBatchLine(l));
    const TProgramRun r = Run(lines, 120);
    EXPECT_EQ(r.Status, kRunFailed) << r.Output;
    EXPECT_FALSE(std::filesystem::exists(Dir + "out.png")) << r.Output;
    EXPECT_NE(r.Output.find(c.Failed + Dir + "job.atp ist fehlgeschlagen"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("Die Batch-Datei endet hier."), std::string::npos) << r.Output;
    for (const char* wrong : {"HIDDEN", "\r", " , ", "laden.D", "laden.E"})
      EXPECT_EQ(r.Output.find(wrong), std::string::npos) << wrong << " in\n" << r.Output;
  }
  // The broken name is said as read, with the advice how to write it.
  const TProgramRun r = Run({UnescapeBatchLine("OPEN FileName=\"" + broken + "\""), "QUIT"}, 120);
  EXPECT_EQ(r.Status, kRunFailed) << r.Output;
  EXPECT_NE(r.Output.find("Zeile 1 von " + Dir + "job.atp ist fehlgeschlagen"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("FileName=\"" + folder + "?eu/a.png\""), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("jeden / doppelt schreiben (//)"), std::string::npos) << r.Output;
}

// The batch file the README and the help show runs as they write it, in a
// folder named "neu": every "/" of its paths doubled.
TEST_F(HeadlessBatch, TheDocumentedBatchFileRunsAsWritten) {
#ifdef KV_PROGRAM_DIR
  const std::string shownFolder = "/home/anna/Bilder/neu/";
  std::filesystem::create_directories(Dir + "neu");
  Photo("neu/urlaub.jpg");
  TBitmap source;
  LoadToolPicture(Dir + "neu/urlaub.jpg", source);
  for (const std::string& doc : {std::string(KV_FIXTURES_DIR) + "/../../README.md", std::string(KV_PROGRAM_DIR) + "Kavrelin.hlp"}) {
    const std::string text = ReadText(doc);
    std::vector<std::string> lines;
    for (size_t at = text.find("OPEN FileName="); at != std::string::npos && lines.size() < 10;) {
      const size_t end = text.find_first_of("\r\n", at);
      std::string line = UnescapeBatchLine(TrimSpaces(text.substr(at, end - at)));
      if (const size_t folder = line.find(shownFolder); folder != std::string::npos)
        line.replace(folder, shownFolder.size(), Dir + "neu/");
      lines.push_back(line);
      if (line == "QUIT" || end == std::string::npos) break;
      at = text.find_first_not_of(' ', end + 1);
    }
    ASSERT_FALSE(lines.empty()) << doc << " shows no batch file";
    EXPECT_EQ(lines.back(), "QUIT") << doc;
    std::filesystem::remove(Dir + "neu/urlaub-negativ.png");
    const TProgramRun r = Run(lines, 120);
    EXPECT_EQ(r.Status, kRunDone) << doc << "\n" << r.Output;
    TBitmap negative;
    ASSERT_NO_THROW(LoadToolPicture(Dir + "neu/urlaub-negativ.png", negative)) << doc << "\n" << r.Output;
    ASSERT_EQ(negative.Width(), source.Width());
    const TBGRPixel s = static_cast<const TBGRPixel*>(source.ScanLine(3))[4];
    EXPECT_EQ(static_cast<const TBGRPixel*>(negative.ScanLine(3))[4],
              (TBGRPixel{uint8_t(255 - s.b), uint8_t(255 - s.g), uint8_t(255 - s.r)})) << doc;
  }
#endif
}

// A name another user took first in the temporary folder, or in a folder
// of a group, as a link to a file of the user's: the save fails and says
// why, and the file it names stays. A link of the user's own there is
// written through as ever.
TEST_F(HeadlessBatch, ASaveNeverGoesThroughALinkAnotherUserPlanted) {
  if (!OtherUserAvailable()) GTEST_SKIP() << "acting as another user needs root";
  const std::string tmp = SharedFolder(Dir, "tmp");
  if (tmp.empty()) GTEST_SKIP() << "the other user cannot reach the scratch folder";
  const std::string group = tmp + "group/";
  ASSERT_EQ(AsOtherUser("mkdir -m 775 " + group), 0);
  Photo("photo.png");
  WriteText(Dir + "thesis.txt", "my thesis");
  for (const std::string& name : {tmp + "out.png", group + "out.png"}) {
    ASSERT_EQ(AsOtherUser("ln -s " + Dir + "thesis.txt " + name), 0);
    const TProgramRun r = Run({Open("photo.png"), "SAVEAS FileName=\"" + name + "\"", "QUIT"}, 120);
    EXPECT_EQ(r.Status, kRunFailed) << name << "\n" << r.Output;
    EXPECT_NE(r.Output.find("Symbolische Verknüpfung eines anderen Benutzers"), std::string::npos) << r.Output;
    EXPECT_EQ(ReadText(Dir + "thesis.txt"), "my thesis") << name;
  }
  WriteText(Dir + "mine.png", "older");
  std::filesystem::create_symlink(Dir + "mine.png", tmp + "mine.png");
  const TProgramRun r = Run({Open("photo.png"), "SAVEAS FileName=\"" + tmp + "mine.png\"", "QUIT"}, 120);
  EXPECT_EQ(r.Status, kRunDone) << r.Output;
  EXPECT_TRUE(std::filesystem::is_symlink(tmp + "mine.png"));
  TBitmap saved;
  ASSERT_NO_THROW(LoadToolPicture(Dir + "mine.png", saved)) << r.Output;
  EXPECT_EQ(saved.Width(), 10);
}

// A plug-in is code that runs as the user: one another user put in the
// temporary folder, or one in a folder all may write, is not run, and the
// line fails with the reason. (The test plug-ins are built for the sanitizer
// build's program: that a plug-in of the user's own runs the host's tests show.)
TEST_F(HeadlessBatch, APluginOtherUsersMayChangeIsNotRun) {
#ifdef KV_TEST_PLUGIN_DIR
  if (!OtherUserAvailable()) GTEST_SKIP() << "acting as another user needs root";
  const std::string tmp = SharedFolder(Dir, "tmp");
  if (tmp.empty()) GTEST_SKIP() << "the other user cannot reach the scratch folder";
  const std::string plugin = std::string(KV_TEST_PLUGIN_DIR) + "/invert.8bf";
  ASSERT_EQ(AsOtherUser("mkdir -m 777 " + tmp + "all"), 0);
  for (const std::string& to : {tmp + "theirs.8bf", tmp + "all/invert.8bf"}) std::filesystem::copy_file(plugin, to);
  ASSERT_EQ(::chown((tmp + "theirs.8bf").c_str(), 65534, 65534), 0);
  Photo("photo.png");
  for (const std::string& planted : {tmp + "theirs.8bf", tmp + "all/invert.8bf"}) {
    const TProgramRun r = Run({Open("photo.png"), "RUNPLUGIN FileName=\"" + planted + "\"",
                               "SAVEAS FileName=\"" + Dir + "out.png\"", "QUIT"}, 120);
    EXPECT_EQ(r.Status, kRunFailed) << planted << "\n" << r.Output;
    EXPECT_NE(r.Output.find("other users"), std::string::npos) << r.Output;
    EXPECT_FALSE(std::filesystem::exists(Dir + "out.png")) << planted;
  }
#endif
}

// A batch file written on Windows: in its code page, with CR LF and no line
// end after the last line. Its umlauts reach what the batch writes as the
// characters they are.
TEST_F(HeadlessBatch, ABatchFileWrittenOnWindowsRunsAsWritten) {
#ifdef KV_PROGRAM_DIR
  if (!HaveTool("iconv")) GTEST_SKIP() << "iconv is not installed";
  const std::string comment = "TEXTCOMMENT Name=\"" + Dir + "bild.png\" TextCount=1 Text0=\"Größe für € – 5\"";
  const std::string command = ProgramBatchCommand(Dir, {comment, "QUIT"}, 120);
  std::string job = ReadText(Dir + "job.atp");
  job.resize(job.size() - 2);
  WriteText(Dir + "utf8.atp", job);
  ASSERT_EQ(test::Run("iconv -f UTF-8 -t CP1252 '" + Dir + "utf8.atp' >'" + Dir + "job.atp'"), 0);
  const TToolRun r = RunTool("cd " + Dir + " && " + command + " 2>&1");
  ASSERT_EQ(r.Status, 0) << r.Output;
  EXPECT_EQ(ReadText(Dir + "bild.png.txt"), "Größe für € – 5\n");
#endif
}

}  // namespace
}  // namespace kv
