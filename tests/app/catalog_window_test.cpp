// Catalog windows: the order of their entries, the grid their frame lays out,
// the catalog lines of the command language, catalog files, and the main
// window's menus and actions while a catalog window is in front.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "app/catalog/image_source_frame.h"
#include "app/workflows/slide_form.h"
#include "components/controls/file_dir_edit.h"
#include "platform/ui/std_controls.h"
#include "app/actions/main_actions.h"
#include "app/catalog/catalog_frame.h"
#include "app/catalog/catalog_menus.h"
#include "app/catalog/catalog_sort.h"
#include "app/catalog/catalog_window.h"
#include "app/helpers/folder_helpers.h"
#include "app/params/param_strings.h"
#include "app/tools/tool_files.h"
#include "command_fixture.h"
#include "support/bitmap_patterns.h"
#include "platform/rtl/file_utils.h"
#include "platform/rtl/random.h"
#include "platform/rtl/string_list.h"
#include "platform/ui/actions.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/input_synth.h"
#include "platform/ui/menus.h"
#include "platform/system/paths.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt_app.h"
#include "platform/ui/scrolling.h"
#include "support/shot_file.h"
#include "support/temp_files.h"

namespace kv {
namespace {

using namespace kv::test;

// Copies the list's strings into a vector in list order, so a whole list can be compared and
// printed by gtest in one assertion; an empty list gives an empty vector.
std::vector<std::string> Lines(const TStrings& List) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < List.Count(); ++i) out.push_back(List.Strings(i));
  return out;
}

// Puts the shared sort text back whatever a test set.
class SortScope {
 public:
  // Reads the shared sort text before installing Text, so the destructor restores it even when an
  // ASSERT leaves the test early.
  explicit SortScope(const std::string& Text) : FPrevious(CurrentCatalogSort()) { SetCurrentCatalogSort(Text); }
  ~SortScope() { SetCurrentCatalogSort(FPrevious); }

 private:
  // The sort text that was current when the scope was made.
  std::string FPrevious;
};

// ---- order of entries ----

TEST(CatalogSort, FileAndNumberOrdersByTheTrailingNumberAsAValue) {
  // Only the first key is set; the second key and both descending flags keep their defaults.
  TCatalogSort s;
  s.Sort1 = skFileNumber;
  struct Case {
    const char *A, *B;
    int Sign;
  } cases[] = {
      {"/p/foto2.jpg", "/p/foto10.jpg", -1},
      {"/p/FOTO10.jpg", "/p/foto9.png", 1},            // prefix without case, then the number
      {"/p/foto007.jpg", "/p/foto7.jpg", 0},           // the value, not the text
      {"/p/foto.jpg", "/p/foto0.jpg", -1},             // no number before any number
      {"/a/zz9.jpg", "/b/aa1.jpg", -1},                // the folder is part of the prefix
      {"/p/x123456789012345678901.jpg", "/p/x99999999999999999999.jpg", 1},  // longer than 64 bits
      {"/p/img_2020_05a.jpg", "/p/img_2020_4b.jpg", 1},  // the last run of digits counts
  };
  for (const Case& c : cases) {
    const int r = CompareCatalogFiles(s, c.A, c.B);
    // Any result is mapped to -1, 0 or 1, so only its sign is checked: r = -7 gives 0 - 1 = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.Sign) << c.A << " " << c.B;
  }
  // The first key descending turns the -1 of foto2 against foto10 into a positive result.
  s.Sort1Descending = true;
  EXPECT_GT(CompareCatalogFiles(s, "/p/foto2.jpg", "/p/foto10.jpg"), 0);
}

TEST(CatalogSort, TextRoundTripAndKeysWithoutCase) {
  TCatalogSort s;
  s.Sort1 = 3;
  s.Sort2 = 1;
  s.Sort2Descending = true;
  // The written text starts with a space and lists all four keys, flags as 0 or 1, with the key
  // spelled "descanding" as the reader expects.
  EXPECT_EQ(WriteCatalogSort(s), " Sort1=3 Sort1descanding=0 Sort2=1 Sort2descanding=1");
  // Keys are matched without case, and a key missing from the text keeps its default, so
  // Sort2Descending stays false.
  const TCatalogSort r = ReadCatalogSort("sort1=5 SORT1DESCANDING=1 Sort2=6");
  EXPECT_EQ(r.Sort1, 5);
  EXPECT_TRUE(r.Sort1Descending);
  EXPECT_EQ(r.Sort2, 6);
  EXPECT_FALSE(r.Sort2Descending);
}

TEST(CatalogSort, SecondKeyDecidesTiesAndSizesComeFromTheFiles) {
  TScratchFolder tmp;
  const std::string dir = tmp.Path() + "/";
  const std::string a = dir + "b/x.jpg", b = dir + "a/x.jpg", c = dir + "a/y.jpg";
  // Each file holds that many 'x' bytes, so a, b and c are 30, 10 and 20 bytes long.
  for (const auto& [f, size] : {std::pair{a, 30}, std::pair{b, 10}, std::pair{c, 20}}) {
    ForceDirectories(ExtractFilePath(f));
    WriteText(f, std::string(size_t(size), 'x'));
  }
  TStringList list;
  // No file is written for missing.jpg, so it has neither a size nor a date.
  list.AssignLines({a, b, c, dir + "missing.jpg"});
  TCatalogSort s;
  s.Sort1 = skFileName;
  s.Sort2 = skFolder;
  // By name, missing.jpg sorts before x.jpg and x.jpg before y.jpg; the two x.jpg entries tie on
  // name, and the folder key puts a/ before b/, giving missing, b, a, c.
  SortCatalogList(list, s);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{dir + "missing.jpg", b, a, c}));
  s = TCatalogSort{};
  s.Sort1 = skFileSize;
  s.Sort1Descending = true;
  // Descending by size gives 30, 20 and 10 bytes; the missing file comes last.
  SortCatalogList(list, s);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{a, c, b, dir + "missing.jpg"}));
}

// Pictures in the order they were changed, whatever the local clock showed:
// when summer time ends it shows 02:10 after 02:30. A missing file comes first.
TEST(CatalogSort, DatesFollowTheOrderOfChangesWhereTheClockRepeatsAnHour) {
  TScratchFolder tmp;
  const std::string dir = tmp.Path() + "/";
  const std::string earlier = dir + "earlier.jpg", later = dir + "later.jpg";
  // 00:30 and 01:10 UTC on 25 October 2026: 02:30 summer time, then 02:10 winter time.
  for (const auto& [f, seconds] : {std::pair{earlier, 1792888200L}, std::pair{later, 1792890600L}}) {
    WriteText(f, "x");
    // Access and change time both get the same whole seconds; flags 0 follows links.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  }
  // Whether TZ was set at all is kept apart from its text, so the zone can be unset again instead
  // of set to an empty string.
  const char* oldTz = std::getenv("TZ");
  const std::string savedTz = oldTz ? oldTz : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  TStringList list;
  list.AssignLines({later, earlier, dir + "missing.jpg"});
  TCatalogSort s;
  s.Sort1 = skFileDate;
  // Under this zone the later file shows the earlier local time, so the expected order only holds
  // if the sort follows the true moment of change.
  SortCatalogList(list, s);
  // The zone is restored before any check, so a failing expectation does not leave the test
  // process in the changed zone.
  oldTz ? ::setenv("TZ", savedTz.c_str(), 1) : ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(Lines(list), (std::vector<std::string>{dir + "missing.jpg", earlier, later}));
}

TEST(CatalogSort, RandomShufflesOnEveryResortWithoutLosingEntries) {
  const int32_t seed = RandSeed;
  // A fixed seed makes the shuffles the same on every run, so the inequalities below cannot fail
  // by chance.
  RandSeed = 4711;
  TStringList list;
  std::vector<std::string> all;
  for (int i = 0; i < 40; ++i) all.push_back("/p/f" + std::to_string(i) + ".jpg");
  list.AssignLines(all);
  TCatalogSort s;
  s.Sort1 = skRandom;
  SortCatalogList(list, s);
  const std::vector<std::string> first = Lines(list);
  SortCatalogList(list, s);
  // A second sort with the same settings gives a different order: each resort shuffles again.
  EXPECT_NE(Lines(list), first);
  EXPECT_NE(first, all);
  // Comparing as multisets checks that each of the 40 paths is still there exactly once, whatever
  // the order.
  EXPECT_EQ(std::multiset<std::string>(first.begin(), first.end()),
            std::multiset<std::string>(all.begin(), all.end()));
  // A random insert lands somewhere inside the list, never outside it.
  SortScope scope(WriteCatalogSort(s));
  for (int i = 0; i < 50; ++i) InsertSorted(list, "/p/new.jpg");
  // The same path inserted 50 times is kept each time: 40 + 50 = 90 entries.
  EXPECT_EQ(list.Count(), 90);
  RandSeed = seed;
}

TEST(CatalogSort, InsertSortedPlaces) {
  {
    // With no sort text, InsertSorted appends at the end even though the list is out of order by
    // number.
    SortScope none("");
    TStringList list;
    list.AssignLines({"/p/foto9.jpg", "/p/foto1.jpg"});
    InsertSorted(list, "/p/foto5.jpg");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"/p/foto9.jpg", "/p/foto1.jpg", "/p/foto5.jpg"}));
  }
  // This key orders the paths below by their trailing number, so /p/a10 goes after /p/a9.
  SortScope byNumber(" Sort1=1");
  const struct Case {
    std::vector<std::string> List;
    std::string Path;
    int32_t At;
  } cases[] = {
      {{}, "/p/a1", 0},
      {{"/p/a5"}, "/p/a1", 0},
      {{"/p/a5"}, "/p/a9", 1},
      {{"/p/a5"}, "/p/a5.png", 0},  // equal: before it
      {{"/p/a1", "/p/a5", "/p/a9"}, "/p/a5.png", 1},
      {{"/p/a1", "/p/a5", "/p/a9"}, "/p/a6", 2},
      {{"/p/a1", "/p/a5", "/p/a9"}, "/p/a0", 0},
      {{"/p/a1", "/p/a5", "/p/a9"}, "/p/a10", 3},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.AssignLines(c.List);
    InsertSorted(list, c.Path);
    // The count grows by exactly one, so no entry was lost or doubled.
    ASSERT_EQ(list.Count(), int32_t(c.List.size()) + 1);
    EXPECT_EQ(list.Strings(c.At), c.Path) << c.Path << " into " << c.List.size();
  }
  // Past 256 entries the largest still goes to the end, and every insert keeps the order.
  TStringList big;
  // 301 paths from a600 down to a0, each smaller than all before it, so each goes to the front.
  for (int i = 600; i >= 0; i -= 2) InsertSorted(big, "/p/a" + std::to_string(i));
  InsertSorted(big, "/p/a1000");
  // a301 has to land between a300 and a302, deep inside a list of more than 256 entries.
  InsertSorted(big, "/p/a301");
  EXPECT_EQ(big.Strings(big.Count() - 1), "/p/a1000");
  // Every adjacent pair of all 303 entries must compare strictly less, since no two numbers are
  // equal.
  for (int32_t i = 1; i < big.Count(); ++i)
    EXPECT_LT(CompareCatalogFiles(ReadCatalogSort(" Sort1=1"), big.Strings(i - 1), big.Strings(i)), 0) << i;
}

TEST(CatalogFile, LinesWithoutAFolderAreImagesAndBlankLinesAreSkipped) {
  TScratchFolder tmp;
  const std::string dir = tmp.Path() + "/";
  SetProgramFolder(dir);
  // The file mixes CRLF and LF endings and holds an empty line and a line of spaces; b.png has no
  // folder, while sub/c.gif has a relative one and is kept as written.
  WriteText(dir + "k.pcf", "/abs/a.jpg\r\nb.png\n\n   \nsub/c.gif\n");
  EXPECT_EQ(ReadCatalogFile(dir + "k.pcf"),
            (std::vector<std::string>{"/abs/a.jpg", ImagesFolder() + "b.png", "sub/c.gif"}));
  // A catalog file that does not exist throws instead of reading as an empty list.
  EXPECT_ANY_THROW(ReadCatalogFile(dir + "none.pcf"));
  // A mark written twice: the entry is the same as with one, and reads so again once written back.
  WriteText(dir + "m.pcf", "\xEF\xBB\xBF\xEF\xBB\xBF/abs/a.jpg\r\n\xEF\xBB\xBF/abs/b.jpg\r\n");
  // The marks at the start of both lines are dropped, the doubled one included.
  const std::vector<std::string> marked = ReadCatalogFile(dir + "m.pcf");
  EXPECT_EQ(marked, (std::vector<std::string>{"/abs/a.jpg", "/abs/b.jpg"}));
  TStringList list;
  for (const std::string& e : marked) list.Add(e);
  // Writing back and reading again must give the same list, so the writer adds nothing that reads
  // differently.
  WriteCatalogFile(dir + "m2.pcf", list);
  EXPECT_EQ(ReadCatalogFile(dir + "m2.pcf"), marked);
  // Puts the program folder back to empty after the test set it.
  SetProgramFolder("");
}

// A catalog written on Windows holds its names in code page 1252; one written
// here may hold the name of a file named in another character set, as the
// folder lists it. Each reads as the file it names, again once written back.
TEST(CatalogFile, NamesFromWindowsAndOfOlderSystemsBothFindTheirFiles) {
  TScratchFolder tmp;
  const std::string dir = tmp.Path() + "/";
  SetProgramFolder(dir);
  const std::string latin1 = dir + "Gr\xF6\xDF" "e.png";  // named on a Latin-1 system
  WriteText(latin1, "x");
  // The first name has no folder, the second is the Latin-1 file name that exists on disk, and the
  // third names no existing file.
  WriteText(dir + "k.pcf", "F\xFC" "r J\xF6rg.png\r\n" + latin1 + "\r\n" + dir + "\xE4" "lter.png");
  // The bare name gets the images folder and comes back as UTF-8 text, the existing Latin-1 name
  // keeps its bytes, and the name with no file behind it comes back as UTF-8.
  const std::vector<std::string> want = {ImagesFolder() + "Für Jörg.png", latin1, dir + "älter.png"};
  EXPECT_EQ(ReadCatalogFile(dir + "k.pcf"), want);
  TStringList list;
  for (const std::string& e : want) list.Add(e);
  WriteCatalogFile(dir + "k2.pcf", list);
  // The same three names must read back unchanged from the written copy.
  EXPECT_EQ(ReadCatalogFile(dir + "k2.pcf"), want);
  SetProgramFolder("");
}

// ---- the frame's grid ----

class CatalogFrameGrid : public ::testing::Test {
 protected:
  // A frame is a widget, so the Qt application has to exist before any frame is made.
  void SetUp() override { EnsureQtApplication(); }
  // A frame of its own: no main window, so thumbnails 100 x 70 and margin 15 (cells 130 wide).
  std::unique_ptr<Tcatalogframe> Frame(int32_t Files, int32_t Width, int32_t Height) {
    auto f = std::make_unique<Tcatalogframe>(nullptr);
    f->SetBounds(0, 0, Width, Height);
    for (int32_t i = 0; i < Files; ++i) f->Files().Add("/p/f" + std::to_string(i) + ".jpg");
    f->Repaint();
    return f;
  }
};

TEST_F(CatalogFrameGrid, ArrangementsAndCellIndexes) {
  auto f = Frame(0, 400, 300);
  EXPECT_TRUE(f->Horizontal());
  EXPECT_EQ(f->InfoSet(), ReadParamImageInfoset("Info=265", "Info"));
  f->SetArrangement(carCells, false);
  // Column 0 counts toward the 4 even though its width is 0, as the next test shows.
  EXPECT_EQ(f->DrawGrid1().ColCount(), 4);  // 400 div 130 + 1
  EXPECT_EQ(f->DrawGrid1().RowCount(), 2);  // an empty catalog still has 2 x 2 cells
  // Every cell of an empty catalog maps to -1, meaning no file.
  for (int32_t c = 0; c < 4; ++c)
    for (int32_t r = 0; r < 2; ++r) EXPECT_EQ(f->CellFileIndex(c, r), -1);

  f = Frame(7, 400, 300);
  f->SetArrangement(carCells, false);
  EXPECT_EQ(f->DrawGrid1().RowCount(), 4);  // 6 div 3 + 2
  // Column 0 has no width, so the files start in column 1 and each cell is 130 wide.
  EXPECT_EQ(f->DrawGrid1().ColWidths(0), 0);
  EXPECT_EQ(f->DrawGrid1().ColWidths(1), 130);
  const struct {
    int32_t Col, Row, Index;
  } cells[] = {{1, 1, 0}, {3, 1, 2}, {1, 2, 3}, {1, 3, 6}, {2, 3, -1}, {0, 1, -1}};
  for (const auto& c : cells) EXPECT_EQ(f->CellFileIndex(c.Col, c.Row), c.Index) << c.Col << "," << c.Row;

  f->SetArrangement(carCells, true);  // down the columns
  const int32_t rows = f->DrawGrid1().RowCount();
  // Down the columns the second file sits below the first.
  EXPECT_EQ(f->CellFileIndex(1, 2), 1);
  // Each column holds RowCount - 1 files below the caption row, so column 2 starts with file (2 -
  // 1) * (rows - 1) = rows - 1.
  EXPECT_EQ(f->CellFileIndex(2, 1), rows - 1);

  f->SetArrangement(carOverview, true);
  // Horizontal overview: a caption row plus a picture row and an information row; 7 files plus
  // column 0 make 8 columns.
  EXPECT_EQ(f->DrawGrid1().RowCount(), 3);
  EXPECT_EQ(f->DrawGrid1().ColCount(), 8);
  // Column 4 holds file 3 in its picture row and again in its information row.
  EXPECT_EQ(f->CellFileIndex(4, 1), 3);
  EXPECT_EQ(f->CellFileIndex(4, 2), 3);  // the information below its picture

  f->SetArrangement(carDetailed, false);
  EXPECT_EQ(f->DrawGrid1().ColCount(), 3 + 2);  // name, size and comment
  // A caption row plus one row for each of the 7 files.
  EXPECT_EQ(f->DrawGrid1().RowCount(), 8);
  EXPECT_GT(f->DrawGrid1().RowHeights(0), 0);  // the captions
  f->SetInfoSet(tImageInfoset{});
  // With an empty info set, only column 0 and the thumbnail column are left.
  EXPECT_EQ(f->DrawGrid1().ColCount(), 2);  // the thumbnails only
}

TEST_F(CatalogFrameGrid, OnlyACellShowingAFileLooksSelected) {
  // The grid's current cell is the first file's cell; in an empty folder it shows nothing.
  for (const int32_t files : {0, 1}) {
    auto f = Frame(files, 400, 300);
    f->SetArrangement(carCells, false);
    // The native window must exist before the grid can be grabbed as a picture.
    f->HandleNeeded();
    const auto shot = GrabControl(&f->DrawGrid1());
    ASSERT_TRUE(shot);
    // The top byte is masked off so only the red, green and blue of the pixel are compared.
    const TColorRef inCell = TColorRef(shot->GetPixelColor(3, 3) & 0xFFFFFF);  // cell (1, 1) at its margin
    // The highlight colour is expected for one file and not expected for none.
    EXPECT_EQ(inCell == ColorToRGB(clHighlight), files > 0) << files << " files";
  }
}

TEST_F(CatalogFrameGrid, SelectedFilesAreSortedAndUnique) {
  auto f = Frame(7, 400, 300);
  f->SetArrangement(carOverview, false);
  // Four cells are selected, yet they stand for only two files, f4 and f5.
  f->DrawGrid1().SetSelection(TGridRect{1, 5, 2, 6});  // two files, each by picture and information
  TStringList sel;
  f->SelectedFiles(sel);
  EXPECT_EQ(Lines(sel), (std::vector<std::string>{"/p/f4.jpg", "/p/f5.jpg"}));
  // Each path is followed by a NUL and the whole list ends with one more: 10 + 10 + 1 = 21 bytes,
  // given as a length because the literal holds NULs.
  EXPECT_EQ(f->SelectedFilesWithComments(), std::string("/p/f4.jpg\0/p/f5.jpg\0\0", 21));
}

// ---- catalog windows in the main window ----

class CatalogWindows : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Made after the base setup, so every test here starts with no sort and entries are appended
    // in the order added.
    Sort = std::make_unique<SortScope>("");
  }
  void TearDown() override {
    CommandTest::TearDown();
    // Released after the base teardown, which puts back the sort text that was current before
    // SetUp.
    Sort.reset();
  }
  // Gives nullptr when the window in front is not a catalog, as the image-window check below
  // relies on.
  TFormcatalog* Catalog() { return Form->getcatalog(); }
  std::vector<std::string> Entries() { return Lines(Catalog()->catalogframe1->Files()); }
  TAction& A(const char* Name) {
    TAction* a = MainAction(*Form, Name);
    EXPECT_NE(a, nullptr) << Name;
    return *a;
  }
  bool MenuVisible(const char* Caption) { return Form->MainMenu1->Items()->Find(Caption)->Visible(); }
  // Searches only the direct items of Menu by caption, records a failure and returns nullptr when
  // none matches.
  TMenuItem* ItemOf(TMenuItem* Menu, const std::string& Caption) {
    for (int32_t i = 0; i < Menu->Count(); ++i)
      if (Menu->Items(i)->Caption() == Caption) return Menu->Items(i);
    ADD_FAILURE() << Caption;
    return nullptr;
  }

  std::unique_ptr<SortScope> Sort;
};

TEST_F(CatalogWindows, NewAddSaveAndReopenRoundTrip) {
  // With this key, bild1 sorts before foto1 on the text before the number, and foto2 before foto10
  // on the number's value.
  SetCurrentCatalogSort(" Sort1=1");
  ASSERT_TRUE(RunLine("NEWCATALOG"));
  ASSERT_NE(Catalog(), nullptr);
  // A new catalog has no file yet and is given the caption !unbenannt1.
  EXPECT_EQ(Catalog()->Caption(), "!unbenannt1");
  EXPECT_TRUE(Catalog()->Visible());
  for (const char* f : {"foto10.jpg", "foto2.jpg", "bild1.png", "foto1.jpg"})
    ASSERT_TRUE(RunLine("ADDCATALOG filename=\"" + Dir + f + "\""));
  EXPECT_EQ(Entries(), (std::vector<std::string>{Dir + "bild1.png", Dir + "foto1.jpg", Dir + "foto2.jpg",
                                                 Dir + "foto10.jpg"}));
  EXPECT_TRUE(Catalog()->modified);

  const std::string file = Dir + "urlaub.pcf";
  ASSERT_TRUE(RunLine("SaveAs FileName=\"" + file + "\""));
  // One entry per line, each ending in LF, in the catalog's sorted order.
  EXPECT_EQ(ReadText(file), Dir + "bild1.png\n" + Dir + "foto1.jpg\n" + Dir + "foto2.jpg\n" + Dir + "foto10.jpg\n");
  EXPECT_EQ(Catalog()->Caption(), file);
  EXPECT_FALSE(Catalog()->modified);

  ASSERT_TRUE(RunLine("CLOSE"));  // saved: no question
  EXPECT_EQ(Windows(), 0);
  EXPECT_TRUE(Shown().empty());

  // Reopened under another sort, the entries take their sorted places.
  SetCurrentCatalogSort(" Sort1=1 Sort1descanding=1");
  // Lower-case command words work as well as the upper-case ones used elsewhere.
  ASSERT_TRUE(RunLine("open filename=\"" + file + "\""));
  ASSERT_NE(Catalog(), nullptr);
  EXPECT_EQ(Catalog()->Caption(), file);
  EXPECT_FALSE(Catalog()->modified);
  // The same four entries, now from foto10 down to bild1.
  EXPECT_EQ(Entries(), (std::vector<std::string>{Dir + "foto10.jpg", Dir + "foto2.jpg", Dir + "foto1.jpg",
                                                 Dir + "bild1.png"}));
  TStringList recent;
  Form->historynames(recent);
  // The reopened file is first in the main window's history.
  EXPECT_EQ(recent.Strings(0), file);
}

// A double click opens the picture of the cell; the catalog stays in front
// with the focus, so the next one is a double click away.
TEST_F(CatalogWindows, ADoubleClickOpensThePictureAndKeepsTheCatalogInFront) {
  // An 8 x 6 picture of one colour, saved so that opening it succeeds.
  SaveToolPicture(Dir + "gruen.png", *test::Make24(8, 6, [](int32_t, int32_t) { return TBGRPixel{10, 200, 30}; }));
  ASSERT_TRUE(RunLine("NEWCATALOG"));
  ASSERT_TRUE(RunLine("ADDCATALOG filename=\"" + Dir + "gruen.png\""));
  TFormcatalog* catalog = Catalog();
  ASSERT_NE(catalog, nullptr);
  TKvDrawGrid& grid = catalog->catalogframe1->DrawGrid1();
  ASSERT_TRUE(grid.OnDblClick);
  // The handler is called directly, with the current cell on the only file.
  grid.OnDblClick(&grid);
  // Lets queued work run before the windows are counted.
  Pump();
  EXPECT_EQ(Windows(), 2);  // the catalog and the picture
  EXPECT_EQ(Form->ActiveMDIChild(), catalog);
}

TEST_F(CatalogWindows, CatalogLinesFailWithoutACatalogOrOutsideTheList) {
  for (const char* line : {"ADDCATALOG filename=\"/p/a.jpg\"", "DELCATALOG Index=0"}) {
    // With no catalog open, both lines fail and show a failure.
    EXPECT_FALSE(Line(line)) << line;
    EXPECT_TRUE(FailureShown(line)) << line;
  }
  ASSERT_TRUE(RunLine("NEWCATALOG"));
  // The results are not checked here; the entries are checked next.
  for (const char* f : {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}) RunLine(std::string("ADDCATALOG filename=\"") + f + "\"");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}));  // no sort: appended
  // Cleared, so the check after the deletion shows that DELCATALOG set it.
  Catalog()->modified = false;
  // Index is zero-based: 1 removes /p/b.jpg.
  ASSERT_TRUE(RunLine("DELCATALOG Index=1"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"/p/a.jpg", "/p/c.jpg"}));
  EXPECT_TRUE(Catalog()->modified);
  // After the deletion only indexes 0 and 1 exist; a missing Index and an empty file name fail in
  // the same way.
  for (const char* line : {"DELCATALOG Index=2", "DELCATALOG", "ADDCATALOG filename=\"\""}) {
    EXPECT_FALSE(Line(line)) << line;
    EXPECT_TRUE(FailureShown(line)) << line;
  }
  EXPECT_EQ(Entries().size(), 2u);
}

TEST_F(CatalogWindows, UnreadableCatalogFileLeavesNoWindow) {
  // The line itself counts as run even though the file does not exist; the failure is shown as a
  // message instead.
  EXPECT_TRUE(RunLine("OPEN FileName=\"" + Dir + "fehlt.PCF\""));
  EXPECT_TRUE(ShownWithReason("Kann Datei " + Dir + "fehlt.PCF nicht laden."));
  EXPECT_EQ(Windows(), 0);
}

TEST_F(CatalogWindows, CloseQuestionOfAChangedCatalog) {
  ASSERT_TRUE(RunLine("NEWCATALOG"));
  RunLine("ADDCATALOG filename=\"/p/a.jpg\"");
  (*Dialogs)->Answer(mrCancel);
  // CLOSEALL still returns true when the question is cancelled; the catalog stays open.
  ASSERT_TRUE(RunLine("CLOSEALL"));
  EXPECT_TRUE(ShownText("Möchten Sie Ihre Änderungen von !unbenannt1 speichern?"));
  EXPECT_EQ(Windows(), 1);
  EXPECT_TRUE(CancelFlag);  // so a shut-down stops too

  // Yes saves through the save-as dialog (an unsaved catalog has no name yet).
  (*Dialogs)->Answer(mrYes);
  std::string pattern;
  // The save-as dialog is answered by typing a name and entering the scratch folder before OK.
  AnswerFileDialog([&](TFileDialogSession& S) {
    pattern = S.FilterPattern();
    S.SetFileNameText("neu.pcf");
    S.EnterFolder(Dir);
    S.PressOK();
  });
  ASSERT_TRUE(RunLine("CLOSE"));
  // The dialog offers only catalog files, with a trailing semicolon after the pattern.
  EXPECT_EQ(pattern, "*.pcf;");
  EXPECT_EQ(ReadText(Dir + "neu.pcf"), "/p/a.jpg\n");
  EXPECT_EQ(Windows(), 0);

  ASSERT_TRUE(RunLine("NEWCATALOG"));
  RunLine("ADDCATALOG filename=\"/p/a.jpg\"");
  (*Dialogs)->Answer(mrNo);
  // No discards the changes: the window closes, nothing is saved and CancelFlag is cleared.
  ASSERT_TRUE(RunLine("CLOSE"));
  EXPECT_EQ(Windows(), 0);
  EXPECT_FALSE(CancelFlag);
}

TEST_F(CatalogWindows, SaveAllSavesANamedCatalogUnderItsName) {
  const std::string file = Dir + "k.pcf";
  WriteText(file, "/p/a.jpg\n");
  ASSERT_TRUE(RunLine("OPEN FileName=\"" + file + "\""));
  // No sort is set, so /p/b.jpg is appended after /p/a.jpg.
  RunLine("ADDCATALOG filename=\"/p/b.jpg\"");
  // A named catalog is written under its own name without a dialog.
  ASSERT_TRUE(RunLine("SAVEALL"));
  EXPECT_EQ(ReadText(file), "/p/a.jpg\n/p/b.jpg\n");
  EXPECT_FALSE(Catalog()->modified);
}

TEST_F(CatalogWindows, MenuStateWithNoWindowAnImageWindowAndOnlyACatalog) {
  const char* fileActions[] = {"Save", "SaveAsA", "Saveall", "Closeit", "Closeall", "SendDirect"};
  const char* catalogActions[] = {"catalogadd", "catalogremove", "SlideshowCatalog", "printcatalog"};
  // Refreshes the action states before anything is open.
  Form->updateall();
  for (const char* n : fileActions) EXPECT_FALSE(A(n).Enabled()) << n;
  for (const char* n : catalogActions) EXPECT_FALSE(A(n).Enabled()) << n;
  EXPECT_FALSE(MenuVisible("Katalog"));

  ASSERT_TRUE(RunLine("NEWCATALOG"));
  for (const char* n : fileActions) EXPECT_TRUE(A(n).Enabled()) << n;
  for (const char* n : catalogActions) EXPECT_TRUE(A(n).Enabled()) << n;
  // Actions that need a picture stay off while only a catalog is in front.
  for (const char* n : {"Print", "printtiled", "printposter", "Clear", "Draw"}) EXPECT_FALSE(A(n).Enabled()) << n;
  EXPECT_TRUE(MenuVisible("Katalog"));
  for (const char* m : {"Bearbeiten", "Farben", "Bild"}) EXPECT_FALSE(MenuVisible(m)) << m;

  ASSERT_TRUE(RunLine("NEWIMAGE Width=4 Height=4"));
  // With the new picture in front, Catalog() gives nullptr although the catalog window was never
  // closed.
  EXPECT_EQ(Catalog(), nullptr);
  EXPECT_FALSE(MenuVisible("Katalog"));
  EXPECT_FALSE(A("printcatalog").Enabled());
  EXPECT_TRUE(A("Print").Enabled());
}

TEST_F(CatalogWindows, NewCatalogActionAddsTheChosenFile) {
  WriteText(Dir + "a.png", "x");
  // The dialog picks a.png, which exists, and accepts it.
  AnswerFileDialog([&](TFileDialogSession& S) {
    S.SelectFile(Dir + "a.png");
    S.SetFileNameText("a.png");
    S.PressOK();
  });
  A("newcatalogaction").Execute();
  ASSERT_NE(Catalog(), nullptr);
  EXPECT_EQ(Entries(), std::vector<std::string>{Dir + "a.png"});
  // The action records its work as an ADDCATALOG line, written with Filename.
  EXPECT_EQ(Logged().Strings(Logged().Count() - 1), "ADDCATALOG Filename=\"" + Dir + "a.png\"");
}

TEST_F(CatalogWindows, RemoveDeletesTheSelectedFilesFromTheBack) {
  ASSERT_TRUE(RunLine("NEWCATALOG"));
  std::vector<std::string> all;
  for (int i = 0; i < 9; ++i) {
    all.push_back("/p/f" + std::to_string(i) + ".jpg");
    RunLine("ADDCATALOG filename=\"" + all.back() + "\"");
  }
  Tcatalogframe& frame = *Catalog()->catalogframe1;
  // Both layouts must give at least a 3 x 3 grid, so cells (1, 1) to (2, 2) all hold files; the
  // loop ends with the horizontal layout in force.
  for (const bool horizontal : {false, true}) {
    frame.SetArrangement(carCells, horizontal);
    ASSERT_GE(frame.DrawGrid1().ColCount(), 3);
    ASSERT_GE(frame.DrawGrid1().RowCount(), 3);
  }
  // Two rows of two cells each: which files they show depends on the layout.
  frame.DrawGrid1().SetSelection(TGridRect{1, 1, 2, 2});
  std::set<std::string> gone;
  for (int32_t r = 1; r <= 2; ++r)
    for (int32_t c = 1; c <= 2; ++c) gone.insert(all[size_t(frame.CellFileIndex(c, r))]);
  // Four distinct files, so each selected cell showed a file of its own.
  ASSERT_EQ(gone.size(), 4u);
  A("catalogremove").Execute();
  std::vector<std::string> left;
  for (const std::string& f : all)
    if (!gone.count(f)) left.push_back(f);
  // The five files left keep their original order.
  EXPECT_EQ(Entries(), left);
}

TEST_F(CatalogWindows, ClicksSelectCellsAndADoubleClickOpensTheFile) {
  ASSERT_TRUE(RunLine("NEWCATALOG"));
  for (const char* f : {"a.png", "b.png", "c.png"}) RunLine("ADDCATALOG filename=\"" + Dir + f + "\"");
  Tcatalogframe& frame = *Catalog()->catalogframe1;
  frame.SetArrangement(carCells, false);
  ASSERT_GE(frame.DrawGrid1().ColCount(), 4);
  TKvDrawGrid& g = frame.DrawGrid1();
  // The middle of the first row of files: below the caption row, halfway down row 1.
  const int32_t y = g.RowHeights(0) + g.RowHeights(1) / 2;
  // The middle of a file column: with column 0 at 0 and cells 130 wide, x(3) = 0 + 2 * 130 + 65 =
  // 325.
  auto x = [&g](int32_t Col) { return g.ColWidths(0) + (Col - 1) * g.ColWidths(1) + g.ColWidths(1) / 2; };
  auto mouse = [&g](UINT Msg, int32_t X, int32_t Y, uint32_t Keys) {
    // X goes in the low word and Y in the high word of the message; the key flags go in its other
    // parameter.
    g.Perform(Msg, Keys, static_cast<LPARAM>(MakeLong(X, Y)));
  };
  mouse(WM_LBUTTONDOWN, x(1), y, MK_LBUTTON);
  mouse(WM_LBUTTONUP, x(1), y, 0);
  // Shift extends the selection from a.png to c.png, so all three files are selected.
  mouse(WM_LBUTTONDOWN, x(3), y, MK_LBUTTON | MK_SHIFT);
  mouse(WM_LBUTTONUP, x(3), y, 0);
  TStringList sel;
  frame.SelectedFiles(sel);
  EXPECT_EQ(Lines(sel), (std::vector<std::string>{Dir + "a.png", Dir + "b.png", Dir + "c.png"}));

  mouse(WM_LBUTTONDOWN, x(2), y, MK_LBUTTON);
  mouse(WM_LBUTTONUP, x(2), y, 0);
  // The double click comes after a plain click on b.png.
  mouse(WM_LBUTTONDBLCLK, x(2), y, MK_LBUTTON);
  mouse(WM_LBUTTONUP, x(2), y, 0);
  EXPECT_EQ(Logged().Strings(Logged().Count() - 1), "open Filename=\"" + Dir + "b.png\"");
  // b.png was never written, so opening it fails with a message.
  EXPECT_TRUE(ShownWithReason("Kann Datei " + Dir + "b.png nicht laden."));  // no picture in it
}

TEST_F(CatalogWindows, DraggingSelectedEntriesMovesThemToTheDropCell) {
  ASSERT_TRUE(RunLine("NEWCATALOG"));
  for (const char* f : {"a", "b", "c", "d", "e"}) RunLine(std::string("ADDCATALOG filename=\"/p/") + f + ".jpg\"");
  Tcatalogframe& frame = *Catalog()->catalogframe1;
  frame.SetArrangement(carCells, false);
  TKvDrawGrid& g = frame.DrawGrid1();
  // Finds the cell showing file Index by searching every file cell, then returns the middle of
  // that cell.
  auto centre = [&](int32_t Index) {
    for (int32_t r = 1; r < g.RowCount(); ++r)
      for (int32_t c = 1; c < g.ColCount(); ++c)
        if (frame.CellFileIndex(c, r) == Index) {
          const TRect cell = g.CellRect(c, r);
          return TPoint{(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2};
        }
    ADD_FAILURE() << Index;
    return TPoint{};
  };
  auto mouse = [&g](UINT Msg, TPoint P, uint32_t Keys) { g.Perform(Msg, Keys, static_cast<LPARAM>(MakeLong(P.X, P.Y))); };
  // Cleared, so each check below shows whether a drop changed the catalog.
  Catalog()->modified = false;
  // A click starts a drag at once; released over the selection it drops nothing.
  mouse(WM_LBUTTONDOWN, centre(0), MK_LBUTTON);
  EXPECT_TRUE(g.Dragging());
  mouse(WM_LBUTTONUP, centre(0), 0);
  EXPECT_FALSE(g.Dragging());
  // Shift-click extends the selection to a.jpg and b.jpg.
  mouse(WM_LBUTTONDOWN, centre(1), MK_LBUTTON | MK_SHIFT);
  mouse(WM_MOUSEMOVE, centre(1), MK_LBUTTON);
  // Moving inside the selection drops nothing and changes nothing.
  EXPECT_FALSE(Catalog()->modified);
  // Over another file the drop is taken: both entries go before it, in their order.
  mouse(WM_MOUSEMOVE, centre(3), MK_LBUTTON);
  mouse(WM_LBUTTONUP, centre(3), 0);
  // a.jpg and b.jpg move together before d.jpg: c, a, b, d, e.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"/p/c.jpg", "/p/a.jpg", "/p/b.jpg", "/p/d.jpg", "/p/e.jpg"}));
  EXPECT_TRUE(Catalog()->modified);
  // Escape, or a cell without a file, drops nothing.
  g.SetSelection(TGridRect{1, 1, 1, 1});
  mouse(WM_LBUTTONDOWN, centre(0), MK_LBUTTON);
  mouse(WM_MOUSEMOVE, centre(4), MK_LBUTTON);
  // Escape cancels the drag before the button is released over e.jpg.
  g.Perform(WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_FALSE(g.Dragging());
  mouse(WM_LBUTTONUP, centre(4), 0);
  // c.jpg is still first, so the released drag moved nothing.
  EXPECT_EQ(Entries()[0], "/p/c.jpg");
}

TEST_F(CatalogWindows, ScrollBarsShowTheCellsBeyondTheWindow) {
  ASSERT_TRUE(RunLine("NEWCATALOG"));
  for (int i = 0; i < 14; ++i) RunLine("ADDCATALOG filename=\"/p/f" + std::to_string(i) + ".jpg\"");
  Tcatalogframe& frame = *Catalog()->catalogframe1;
  TKvDrawGrid& g = frame.DrawGrid1();
  // 14 files plus column 0 make 15 columns, more than the window shows.
  frame.SetArrangement(carOverview, true);  // one column per file
  ASSERT_TRUE(g.HandleAllocated());
  EXPECT_TRUE(ScrollBarVisible(&g, SB_HORZ));
  EXPECT_EQ(g.LeftCol(), 1);
  g.Perform(WM_HSCROLL, SB_LINEDOWN, 0);
  g.Perform(WM_HSCROLL, SB_LINEDOWN, 0);
  // Each line step moves the first shown column one to the right: 1, then 3.
  EXPECT_EQ(g.LeftCol(), 3);
  int32_t col = 0, row = 0;
  ASSERT_TRUE(frame.CellAt(10, 10, col, row));
  // The point near the top left lies in column 3, the first one shown, which holds file 2.
  EXPECT_EQ(frame.CellFileIndex(col, row), 2);
  g.Perform(WM_HSCROLL, SB_RIGHT, 0);
  // Scrolling fully right leaves the last column at the right edge.
  EXPECT_EQ(g.LeftCol() + g.VisibleColCount(), g.ColCount());
  frame.SetArrangement(carOverview, false);  // one row per file: the view starts over
  EXPECT_EQ(g.LeftCol(), 1);
  EXPECT_TRUE(ScrollBarVisible(&g, SB_VERT));
  g.Invalidate();
  // Paints into the back buffer so the picture can be saved to a file.
  g.PreparePaint();
  test::SaveShot(g.BackBuffer(), "catalog_grid.png");
}

TEST_F(CatalogWindows, SlideShowFromACatalogSavesItFirst) {
  // The setup window opens on the saved catalog.
  std::string shownCatalog;
  int32_t opened = 0;
  // Counts each time the setup window opens and records the catalog file it shows when its source
  // mode is 0, then cancels it.
  auto answer = [&] {
    (*Dialogs)->AnswerModal([&](TCustomForm& F) {
      auto& setup = dynamic_cast<Tslideform&>(F);
      ++opened;
      if (setup.imageSourceframe1->SourceMode() == 0) shownCatalog = setup.imageSourceframe1->FilenameEdit1->Text();
      return mrCancel;
    });
  };
  ASSERT_TRUE(RunLine("NEWCATALOG"));
  // The new catalog has no name, so starting the show asks for one first; this answer cancels.
  AnswerFileDialog([](TFileDialogSession& S) { S.PressCancel(); });
  A("SlideshowCatalog").Execute();
  // The cancelled save stops the action before the setup window opens.
  EXPECT_EQ(opened, 0);  // the save was cancelled: nothing more
  EXPECT_TRUE(CancelFlag);

  const std::string file = Dir + "show.pcf";
  ASSERT_TRUE(RunLine("SaveAs FileName=\"" + file + "\""));
  RunLine("ADDCATALOG filename=\"/p/a.jpg\"");
  // The answer is set up before the action, since the setup window is modal.
  answer();
  A("SlideshowCatalog").Execute();
  // The entry added after SaveAs is already in the file, so the catalog was saved before the show.
  EXPECT_EQ(ReadText(file), "/p/a.jpg\n");
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(shownCatalog, file);
}

TEST_F(CatalogWindows, SortAndArrangementMenus) {
  // DoCreate builds the sort menus from this stored text.
  Form->SetStoredString("CatalogSort", " Sort1=4 Sort1descanding=1 Sort2=1 Sort2descanding=0");
  Form->DoCreate();
  TMenuItem* sort1 = Form->Sortierung1;
  TMenuItem* sort2 = Form->Sortierung2;
  ASSERT_EQ(sort1->Count(), 14 + 2);
  EXPECT_EQ(sort1->Items(3)->Caption(), "Dateiname");
  // Key 4 is checked as Verzeichnis, and key 1 of the second sort as Datei+Nummer.
  EXPECT_TRUE(ItemOf(sort1, "Verzeichnis")->Checked());
  EXPECT_TRUE(ItemOf(sort1, "Absteigend")->Checked());
  EXPECT_TRUE(ItemOf(sort2, "Datei+Nummer")->Checked());
  // The stored text becomes the shared sort text used by InsertSorted.
  EXPECT_EQ(CurrentCatalogSort(), Form->StoredString("CatalogSort"));

  ASSERT_TRUE(RunLine("NEWCATALOG"));
  for (const char* f : {"/p/b10.jpg", "/p/b9.jpg", "/q/a.jpg"}) RunLine(std::string("ADDCATALOG filename=\"") + f + "\"");
  // Folders descending put /q before /p; within /p the number puts b9 before b10.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"/q/a.jpg", "/p/b9.jpg", "/p/b10.jpg"}));

  ItemOf(sort1, "Absteigend")->Click();
  // Clicking the checked flag clears it, and the stored text changes at once.
  EXPECT_EQ(Form->StoredString("CatalogSort"), " Sort1=4 Sort1descanding=0 Sort2=1 Sort2descanding=0");
  // Folders are now ascending, so the /p entries come first, still by number.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"/p/b9.jpg", "/p/b10.jpg", "/q/a.jpg"}));
  ItemOf(sort1, "Keine")->Click();
  ItemOf(sort2, "Absteigend")->Click();
  EXPECT_FALSE(ItemOf(sort1, "Verzeichnis")->Checked());
  // With no first key and the second descending, the prefix /q/a sorts above /p/b, and 10 sorts
  // above 9.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"/q/a.jpg", "/p/b10.jpg", "/p/b9.jpg"}));

  TMenuItem* arrange = Form->Katalog2;
  ASSERT_EQ(arrange->Count(), 5);
  Tcatalogframe& frame = *Catalog()->catalogframe1;
  ItemOf(arrange, "Überblick")->Click();
  EXPECT_EQ(frame.Arrangement(), carOverview);
  // The overview arrangement is stored as 1.
  EXPECT_EQ(Form->StoredInt("CatalogArrange"), 1);
  ItemOf(arrange, "Horizontal")->Click();
  EXPECT_TRUE(frame.Horizontal());
  EXPECT_TRUE(Form->StoredBool("CatalogArrHor"));
  // Zellen is no longer checked while the overview arrangement is in force.
  EXPECT_FALSE(ItemOf(arrange, "Zellen")->Checked());
}

TEST_F(CatalogWindows, MailFromACatalogAttachesEveryEntry) {
  const char* path = std::getenv("PATH");
  const std::string oldPath = path ? path : "/usr/bin:/bin";
  ForceDirectories(Dir + "bin");
  WriteText(Dir + "bin/xdg-email", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + Dir +
                                       "mail.txt'\n");
  ASSERT_EQ(::chmod((Dir + "bin/xdg-email").c_str(), 0755), 0);
  // The scratch bin folder goes first in PATH, so its script is found before any other.
  setenv("PATH", (Dir + "bin:" + oldPath).c_str(), 1);
  ASSERT_TRUE(RunLine("NEWCATALOG"));
  RunLine("ADDCATALOG filename=\"/p/a.jpg\"");
  RunLine("ADDCATALOG filename=\"/p/b c.jpg\"");
  const bool ok = Line("EMAIL SUBJECT=\"Katalog\"");
  // PATH is put back before the ASSERT, so a failure cannot leave it changed.
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(ok);
  // Each catalog entry gets its own --attach, and the name with a space stays a single argument.
  EXPECT_EQ(ReadText(Dir + "mail.txt"), "--utf8\n--subject\nKatalog\n--attach\n/p/a.jpg\n--attach\n/p/b c.jpg\n");
}

}  // namespace
}  // namespace kv
