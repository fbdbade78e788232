// File associations, wallpaper, links and wallpaper changers against fake
// desktop tools: small scripts first on PATH that log what they were asked;
// the MIME defaults are in the user's mimeapps.list, as xdg-mime keeps them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/helpers/desktop_entry.h"
#include "app/helpers/desktop_helpers.h"
#include "app/helpers/file_associations.h"
#include "platform/rtl/file_utils.h"
#include "platform/system/paths.h"
#include "platform/system/registry.h"
#include "platform/ui/forms.h"
#include "support/fake_xdg_mime.h"
#include "support/outside_tools.h"
#include "support/runtime_folder.h"
#include "support/temp_files.h"

extern char** environ;

namespace kv {
namespace {

class FakeDesktop : public test::TTempFolderTest {
 protected:
  void SetUp() override {
    TTempFolderTest::SetUp();
    for (const char* v : {"PATH", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
      const char* old = std::getenv(v);
      Saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ForceDirectories(Dir + "bin");
    ForceDirectories(Dir + "cfg");
    setenv("PATH", (Dir + "bin:" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")).c_str(), 1);
    setenv("XDG_DATA_HOME", (Dir + "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (Dir + "cfg").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (Dir + "run").c_str(), 1);
    setenv("HOME", Dir.c_str(), 1);
    SetRegistryFolder(Dir + "reg");
    const std::string log = Dir + "calls.log";
    Fake("xdg-mime", test::FakeXdgMimeScript(log));
    Fake("update-mime-database", "echo \"update-mime-database $*\" >> '" + log + "'\n");
    Fake("gsettings", "echo \"gsettings $*\" >> '" + log + "'\n");
  }
  void TearDown() override {
    for (const auto& [name, value] : Saved)
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    SetRegistryFolder("");
    TTempFolderTest::TearDown();
  }
  void Fake(const std::string& Name, const std::string& Body) {
    const std::string file = Dir + "bin/" + Name;
    test::WriteText(file, "#!/bin/sh\n" + Body);
    ::chmod(file.c_str(), 0755);
  }
  void SetDefault(const std::string& Mime, const std::string& Id) {
    test::WriteText(Dir + "cfg/mimeapps.list", "[Default Applications]\n" + Mime + "=" + Id + "\n");
  }
  std::string Calls() {
    const std::string c = test::ReadText(Dir + "calls.log");
    test::WriteText(Dir + "calls.log", "");
    return c;
  }
  std::string Entry(const std::string& Class) { return Dir + "data/applications/" + AssociationDesktopId(Class); }
  // What desktop-file-validate says of a file; empty when it finds nothing to complain of.
  static std::string Validate(const std::string& File) {
    if (!test::HaveTool("desktop-file-validate")) return {};
    const test::TToolRun r = test::RunTool("desktop-file-validate '" + File + "' 2>&1");
    return r.Status == 0 ? std::string() : r.Output + " ";
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};

// Three extensions of one type are associated in turn, and each new entry records the type's owner
// just before it. That builds a chain: jpg points back to the viewer, jpeg points to jpg's entry,
// and jpe points to jpeg's entry. Desktop IDs are the lowercased class names, and ".JPEG" loses
// its dot and case, which gives "kavrelin-jpeggrafik.desktop".
TEST_F(FakeDesktop, AssociatingAndUnassociatingGivesEachTypeBackToItsOwner) {
  SetDefault("image/jpeg", "org.gnome.eog.desktop");
  for (const char* ext : {"jpg", ".JPEG", "jpe"}) AssociateExtension(ext, ParamStr(0));
  EXPECT_EQ(Calls(),
            "xdg-mime default kavrelin-jpggrafik.desktop image/jpeg\n"
            "xdg-mime default kavrelin-jpeggrafik.desktop image/jpeg\n"
            "xdg-mime default kavrelin-jpegrafik.desktop image/jpeg\n");
  // The extension is matched without regard to case, so "JPE" finds the class made for "jpe".
  EXPECT_TRUE(IsExtensionAssociated("JPE", "jpeGrafik"));
  EXPECT_FALSE(IsExtensionAssociated("jpg", "jpgGrafik"));  // the last association holds the type
  const std::string e = Entry("jpgGrafik");
  EXPECT_EQ(ReadDesktopEntryValue(e, "Name"), "Kavrelin (jpg)");
  EXPECT_EQ(ReadDesktopEntryValue(e, "MimeType"), "image/jpeg;");
  EXPECT_EQ(ReadDesktopEntryValue(e, "X-Kavrelin-PreviousLink"), "org.gnome.eog.desktop");
  // The second link in the chain names the entry written for jpg, not the viewer.
  EXPECT_EQ(ReadDesktopEntryValue(Entry("jpegGrafik"), "X-Kavrelin-PreviousLink"), "kavrelin-jpggrafik.desktop");
  EXPECT_EQ(Validate(e), "");

  // Associating again keeps the real previous owner instead of itself.
  AssociateExtension("jpe", ParamStr(0));
  // jpe already owns the type, so associating it again keeps the jpeg entry as its previous link
  // instead of recording its own ID.
  EXPECT_EQ(ReadDesktopEntryValue(Entry("jpeGrafik"), "X-Kavrelin-PreviousLink"), "kavrelin-jpeggrafik.desktop");

  // Back in reverse order: each extension returns to the owner it had.
  UnassociateExtension("jpg", "jpgGrafik");  // not the owner now: nothing changes
  // The entry file of an extension that no longer owns the type stays in place.
  EXPECT_TRUE(FileExists(e));
  // Discards the log so the next check sees only the calls of the unassociation.
  Calls();
  UnassociateExtension("jpe", "jpeGrafik");
  // Giving up jpe hands the type to the ID stored in jpe's X-Kavrelin-PreviousLink.
  EXPECT_EQ(Calls(), "xdg-mime default kavrelin-jpeggrafik.desktop image/jpeg\n");
  UnassociateExtension("jpeg", "jpegGrafik");
  UnassociateExtension("jpg", "jpgGrafik");
  // Once each extension has been unassociated, every entry written for them is deleted.
  EXPECT_FALSE(FileExists(e));
  EXPECT_FALSE(FileExists(Entry("jpeGrafik")));
  EXPECT_FALSE(IsExtensionAssociated("jpg", "jpgGrafik"));
  Calls();
  // After the whole chain unwinds, the default is the viewer set before the first association.
  EXPECT_EQ(DefaultDesktopIdForMime("image/jpeg"), "org.gnome.eog.desktop");
}

// A kind registered twice (each OK of the options registers it again) still
// gives the type back to the user's viewer, one extension at a time.
TEST_F(FakeDesktop, RegisteringAgainKeepsTheOwnerBefore) {
  SetDefault("image/jpeg", "org.gnome.eog.desktop");
  // The second association of the same kind must not overwrite the previous links that the first
  // one recorded.
  AssociateFileKind(tFileFormat::jpg);
  AssociateFileKind(tFileFormat::jpg);
  EXPECT_EQ(ReadDesktopEntryValue(Entry("jpgGrafik"), "X-Kavrelin-PreviousLink"), "org.gnome.eog.desktop");
  // The order jpe, jpeg, jpg unwinds the chain from its last owner, so each extension holds the
  // type again at the moment it is checked.
  for (const char* ext : {"jpe", "jpeg", "jpg"}) {
    EXPECT_TRUE(IsExtensionAssociated(ext, std::string(ext) + "Grafik")) << ext;
    UnassociateExtension(ext, std::string(ext) + "Grafik");
  }
  EXPECT_EQ(DefaultDesktopIdForMime("image/jpeg"), "org.gnome.eog.desktop");
  for (const char* cls : {"jpgGrafik", "jpegGrafik", "jpeGrafik"}) EXPECT_FALSE(FileExists(Entry(cls))) << cls;
}

// A path with blanks, quotes and a percent sign reaches the program as one argument.
TEST_F(FakeDesktop, TheOpenCommandQuotesTheProgram) {
  // The path has blanks, double quotes, a percent sign and a dollar sign, each of which needs
  // escaping in an Exec line.
  const std::string program = Dir + "mein \"Kavrelin\" 100%/kav$relin";
  RegisterExtension("png", "pngGrafik", "Kavrelin (png)", program, "%1");
  const std::string e = Entry("pngGrafik");
  EXPECT_EQ(Validate(e), "");
  EXPECT_EQ(ReadDesktopEntryValue(e, "Icon"), "");  // "%1": the file shows itself
  // The Exec line as a desktop would split it, run through the shell rules it follows.
  const std::string exec = ReadDesktopEntryValue(e, "Exec");
  // The Exec line must end in the field code the desktop replaces with the file path.
  ASSERT_EQ(exec.substr(exec.size() - 3), " %f");
  std::string unquoted = exec.substr(0, exec.size() - 3);
  // Everything before the field code must be one double-quoted argument.
  ASSERT_TRUE(unquoted.size() >= 2 && unquoted.front() == '"' && unquoted.back() == '"');
  std::string arg;
  // Undoes the escaping: a backslash or a percent sign is dropped and the next character is kept
  // as it is, so "\"" gives a quote and "%%" gives "%".
  for (size_t i = 1; i + 1 < unquoted.size(); ++i) {
    if (unquoted[i] == '\\') ++i;
    else if (unquoted[i] == '%') ++i;
    arg += unquoted[i];
  }
  EXPECT_EQ(arg, program);
}

// The defaults are read as the desktop's tools read them: only the
// "[Default Applications]" section, the first entry listed, the user's own
// file and the desktop's own list first.
TEST_F(FakeDesktop, DefaultsAreReadFromTheMimeAppsFiles) {
  // Each text is paired with the ID expected for image/png. The first listed ID wins, CRLF line
  // ends and blanks or empty items are passed over, and other sections are ignored. "image/pngx"
  // does not match "image/png", an empty value gives "", and a key that comes before any section
  // header is not read.
  const struct {
    const char* Text;
    const char* Id;
  } texts[] = {
      {"[Default Applications]\nimage/png=a.desktop;b.desktop;\n", "a.desktop"},
      {"[Default Applications]\r\nimage/png = ; a.desktop\r\n", "a.desktop"},
      {"[Added Associations]\nimage/png=a.desktop;\n", ""},
      {"[Default Applications]\nimage/pngx=a.desktop\nimage/png=\n", ""},
      {"image/png=a.desktop\n[Default Applications]\nimage/jpeg=b.desktop\n", ""},
  };
  for (const auto& t : texts) EXPECT_EQ(DefaultIdFromMimeApps(t.Text, "image/png"), t.Id) << t.Text;

  const char* oldDesktop = std::getenv("XDG_CURRENT_DESKTOP");
  const std::string savedDesktop = oldDesktop ? oldDesktop : "";
  // With the desktop set to "Fake:Other", the lowercased files fake-mimeapps.list and
  // other-mimeapps.list are read in that order, ahead of plain mimeapps.list.
  setenv("XDG_CURRENT_DESKTOP", "Fake:Other", 1);
  ForceDirectories(Dir + "data/applications");
  // The list under XDG_DATA_HOME/applications is used only while no file under XDG_CONFIG_HOME
  // names the type.
  test::WriteText(Dir + "data/applications/mimeapps.list", "[Default Applications]\nimage/gif=data.desktop\n");
  EXPECT_EQ(DefaultDesktopIdForMime("image/gif"), "data.desktop");
  SetDefault("image/gif", "user.desktop");
  // The user's mimeapps.list outranks the data folder's list.
  EXPECT_EQ(DefaultDesktopIdForMime("image/gif"), "user.desktop");
  test::WriteText(Dir + "cfg/other-mimeapps.list", "[Default Applications]\nimage/gif=other.desktop\n");
  // A desktop-specific file outranks the user's general file.
  EXPECT_EQ(DefaultDesktopIdForMime("image/gif"), "other.desktop");
  test::WriteText(Dir + "cfg/fake-mimeapps.list", "[Default Applications]\nimage/gif=fake.desktop\n");
  // "Fake" comes first in XDG_CURRENT_DESKTOP, so its file outranks "Other"'s.
  EXPECT_EQ(DefaultDesktopIdForMime("image/gif"), "fake.desktop");
  // A type that no file lists gives "".
  EXPECT_EQ(DefaultDesktopIdForMime("image/bmp"), "");
  if (oldDesktop) setenv("XDG_CURRENT_DESKTOP", savedDesktop.c_str(), 1);
  else unsetenv("XDG_CURRENT_DESKTOP");
}

// Every extension of a kind gets its own class; pictures that show themselves get "%1".
TEST_F(FakeDesktop, AssociatingAFileKindTakesAllItsExtensions) {
  // The jpg kind covers three extensions, each with its own class, all under image/jpeg, and all
  // using the program's own icon name.
  AssociateFileKind(tFileFormat::jpg);
  for (const char* c : {"jpgGrafik", "jpegGrafik", "jpeGrafik"}) {
    EXPECT_EQ(ReadDesktopEntryValue(Entry(c), "Icon"), "kavrelin") << c;
    EXPECT_EQ(ReadDesktopEntryValue(Entry(c), "MimeType"), "image/jpeg;") << c;
  }
  // The bmp kind's pictures show themselves, so their entries have an empty Icon.
  AssociateFileKind(tFileFormat::bmp);
  for (const char* c : {"bmpGrafik", "dibGrafik", "rleGrafik"}) {
    EXPECT_TRUE(FileExists(Entry(c))) << c;
    EXPECT_EQ(ReadDesktopEntryValue(Entry(c), "Icon"), "") << c;
  }
  EXPECT_TRUE(IsExtensionAssociated(".rle", "rleGrafik"));
  // rle has no system type, so it gets a type of the program's own built from the lowercased
  // extension.
  EXPECT_EQ(MimeTypeOfExtension("RLE"), "application/x-kavrelin-rle");
}

TEST_F(FakeDesktop, AnExtensionWithoutATypeGetsTheProgramsOwn) {
  // Before the call, pix appears in both sections, so the test can show that unassociating removes
  // only the Default Applications line.
  test::WriteText(Dir + "cfg/mimeapps.list",
                  "[Default Applications]\ntext/plain=gedit.desktop\n"
                  "application/x-kavrelin-pix=kavrelin-pixgrafik.desktop;\n[Added Associations]\n"
                  "application/x-kavrelin-pix=kavrelin-pixgrafik.desktop;\n");
  AssociateExtension("pix", "%1");
  // For a type of its own, the association writes a shared-mime-info package that holds a glob for
  // the extension.
  const std::string package = Dir + "data/mime/packages/kavrelin-pix.xml";
  EXPECT_NE(test::ReadText(package).find("<glob pattern=\"*.pix\"/>"), std::string::npos);
  // The MIME database under XDG_DATA_HOME is rebuilt before xdg-mime sets the default, so the new
  // type is known when the default is set.
  EXPECT_EQ(Calls(), "update-mime-database " + Dir + "data/mime/\n"
                     "xdg-mime default kavrelin-pixgrafik.desktop application/x-kavrelin-pix\n");
  if (test::HaveTool("xmllint")) {
    // The package must be well-formed XML; this check runs only where xmllint exists.
    EXPECT_EQ(test::Run("xmllint --noout '" + package + "'"), 0);
  }
  // The extension is matched without regard to case here too.
  UnassociateExtension("PIX", "pixGrafik");
  // Nobody had the type before: only our default line goes.
  EXPECT_EQ(test::ReadText(Dir + "cfg/mimeapps.list"),
            "[Default Applications]\ntext/plain=gedit.desktop\n[Added Associations]\n"
            "application/x-kavrelin-pix=kavrelin-pixgrafik.desktop;\n");
  // The package is deleted along with the association.
  EXPECT_FALSE(FileExists(package));
  // An extension that contains a path separator is refused with an Exception.
  EXPECT_THROW(AssociateExtension("../x", "%1"), Exception);
  // In the desktop ID, the slash and the blank each become "_", letters are lowercased and the
  // dots stay.
  EXPECT_EQ(AssociationDesktopId("../Mein Bild"), "kavrelin-.._mein_bild.desktop");
}

TEST_F(FakeDesktop, AMissingToolIsReportedAndLeavesNoEntryBehind) {
  ::unlink((Dir + "bin/xdg-mime").c_str());
  // PATH now holds only the bin folder, and xdg-mime has been removed from it, so no real xdg-mime
  // can stand in.
  setenv("PATH", (Dir + "bin").c_str(), 1);
  try {
    AssociateExtension("gif", ParamStr(0));
    ADD_FAILURE() << "no failure reported";
  } catch (const Exception& e) {
    // The error must name the tool that could not run.
    EXPECT_NE(e.Message().find("xdg-mime"), std::string::npos) << e.Message();
  }
  // A failed association leaves neither an entry file nor an association.
  EXPECT_FALSE(FileExists(Entry("gifGrafik")));
  EXPECT_FALSE(IsExtensionAssociated("gif", "gifGrafik"));
}

TEST_F(FakeDesktop, WallpaperGoesToTheRegistryAndTheDesktop) {
  // Mode 0 gives "centered" and TileWallPaper "0", mode 1 gives "wallpaper" and "1", and mode 2
  // gives "centered" and "0". Mode 4 sends no picture-options and leaves TileWallPaper untouched
  // at "7". WallpaperStyle is deleted beforehand and must read 3 after every call.
  const struct {
    int32_t Mode;
    const char* Tile;  // TileWallPaper afterwards, starting from "7"
    const char* Options;
  } cases[] = {{0, "0", "centered"}, {1, "1", "wallpaper"}, {2, "0", "centered"}, {4, "7", nullptr}};
  // The folder name holds a blank and a non-ASCII letter, and the file name is 300 characters
  // long, so the URI must percent-encode the UTF-8 bytes: "Ä" becomes %C3%84 and the blank becomes
  // %20.
  const std::string picture = Dir + "Bild mit Ä/" + std::string(300, 'x') + ".bmp";
  for (const auto& c : cases) {
    {
      // The inner block closes the key before the call under test opens it.
      TRegistry r;
      ASSERT_TRUE(r.OpenKey("\\Control Panel\\desktop", true));
      r.WriteString("TileWallPaper", "7");
      r.DeleteValue("WallpaperStyle");
    }
    EXPECT_TRUE(SetDesktopWallpaper(picture, c.Mode)) << c.Mode;
    TRegistry r;
    ASSERT_TRUE(r.OpenKey("\\Control Panel\\desktop", false));
    EXPECT_EQ(r.ReadString("TileWallPaper"), c.Tile) << c.Mode;
    EXPECT_EQ(r.ReadString("Wallpaper"), picture);
    EXPECT_EQ(r.ReadInteger("WallpaperStyle"), 3);
    const std::string uri = "file://" + Dir + "Bild%20mit%20%C3%84/" + std::string(300, 'x') + ".bmp";
    // The same URI is set for the light and the dark picture, before any picture-options.
    std::string expected = "gsettings set org.gnome.desktop.background picture-uri " + uri +
                           "\ngsettings set org.gnome.desktop.background picture-uri-dark " + uri + "\n";
    if (c.Options) expected += std::string("gsettings set org.gnome.desktop.background picture-options ") + c.Options + "\n";
    EXPECT_EQ(Calls(), expected) << c.Mode;
  }
  // An empty path only switches the picture off, with picture-options none.
  EXPECT_TRUE(SetDesktopWallpaper("", 0));
  EXPECT_EQ(Calls(), "gsettings set org.gnome.desktop.background picture-options none\n");
  ::unlink((Dir + "bin/gsettings").c_str());
  setenv("PATH", (Dir + "bin").c_str(), 1);
  // Without gsettings the call reports failure, yet the registry still receives the picture.
  EXPECT_FALSE(SetDesktopWallpaper(picture, 0));  // no desktop setting to take it
  TRegistry r;
  ASSERT_TRUE(r.OpenKey("\\Control Panel\\desktop", false));
  EXPECT_EQ(r.ReadString("Wallpaper"), picture);
}

// The real gsettings, writing to a key file of the test's own, reads back what we set.
TEST_F(FakeDesktop, TheRealGSettingsTakesTheWallpaper) {
  ::unlink((Dir + "bin/gsettings").c_str());
  if (!test::HaveTool("gsettings") ||
      test::RunCapture("gsettings list-schemas").find("org.gnome.desktop.background\n") == std::string::npos)
    GTEST_SKIP() << "gsettings or the desktop schemas are not installed";
  const char* oldBackend = std::getenv("GSETTINGS_BACKEND");
  const std::string savedBackend = oldBackend ? oldBackend : "";
  // GLib's keyfile backend keeps its data under XDG_CONFIG_HOME, which the fixture points into the
  // temp folder, so the user's own settings are left alone.
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
  const std::string picture = Dir + "Mein Bild #1.bmp";
  EXPECT_TRUE(SetDesktopWallpaper(picture, 1));
  auto get = [](const std::string& Key) {
    return test::RunCapture("gsettings get org.gnome.desktop.background " + Key);
  };
  // gsettings prints the value as quoted text followed by a newline, and "#" in the path is
  // encoded as %23.
  EXPECT_EQ(get("picture-uri"), "'file://" + Dir + "Mein%20Bild%20%231.bmp'\n");
  EXPECT_EQ(get("picture-options"), "'wallpaper'\n");
  EXPECT_TRUE(SetDesktopWallpaper(picture, 3));
  EXPECT_EQ(get("picture-options"), "'centered'\n");
  EXPECT_TRUE(SetDesktopWallpaper("", 0));
  EXPECT_EQ(get("picture-options"), "'none'\n");
  if (oldBackend) setenv("GSETTINGS_BACKEND", savedBackend.c_str(), 1);
  else unsetenv("GSETTINGS_BACKEND");
}

TEST_F(FakeDesktop, LinksAreDesktopEntries) {
  // A ".lnk" name maps to the same name with ".desktop", and a ".desktop" name is kept as it is.
  EXPECT_EQ(ShellLinkFileName("/a/Kavrelin Wallpaper Changer.lnk"), "/a/Kavrelin Wallpaper Changer.desktop");
  EXPECT_EQ(ShellLinkFileName("/a/b.desktop"), "/a/b.desktop");
  const std::string program = Dir + "wallp";
  test::WriteText(program, "#!/bin/sh\n");
  ::chmod(program.c_str(), 0755);
  const std::string autostart = Dir + "cfg/autostart/Kavrelin Wallpaper Changer.lnk";
  // The autostart folder does not exist yet, so CreateShellLink must create it.
  ASSERT_TRUE(CreateShellLink(program, autostart, "Kavrelin Wallpaper Changer"));
  const std::string link = ShellLinkFileName(autostart);
  EXPECT_EQ(Validate(link), "");
  EXPECT_EQ(ReadDesktopEntryValue(link, "Type"), "Application");
  // For a program, the Exec line is the quoted path alone.
  EXPECT_EQ(ReadDesktopEntryValue(link, "Exec"), "\"" + program + "\"");
  EXPECT_EQ(ReadDesktopEntryValue(link, "Name"), "Kavrelin Wallpaper Changer");
  struct stat st {};
  ASSERT_EQ(::stat(link.c_str(), &st), 0);
  // The link file must be executable by its owner.
  EXPECT_TRUE(st.st_mode & S_IXUSR);

  test::WriteText(Dir + "Bild 1.jpg", "");
  // A link to a file that is not a program becomes a Link entry with a file URL. With an empty
  // caption, the target's file name becomes the Name.
  ASSERT_TRUE(CreateShellLink(Dir + "Bild 1.jpg", Dir + "desk/bild.lnk", ""));
  EXPECT_EQ(Validate(Dir + "desk/bild.desktop"), "");
  EXPECT_EQ(ReadDesktopEntryValue(Dir + "desk/bild.desktop", "Type"), "Link");
  EXPECT_EQ(ReadDesktopEntryValue(Dir + "desk/bild.desktop", "URL"), "file://" + Dir + "Bild%201.jpg");
  EXPECT_EQ(ReadDesktopEntryValue(Dir + "desk/bild.desktop", "Name"), "Bild 1.jpg");
  test::WriteText(Dir + "plain", "");
  // Creating the folder fails when a regular file sits where the folder should be.
  EXPECT_FALSE(CreateShellLink(program, Dir + "plain/x.lnk", "x"));  // a file where the folder should be
}

// Three forms of this class are shown with different captions. The test expects the forms whose
// caption matches in either case to be asked to close, and the form with another caption to be
// left alone.
class twallpaperform : public TForm {
 public:
  using TForm::TForm;
};

// Starts "sleep 30", found through PATH with the test's environment, as a process that is not a
// changer; returns 0 if the spawn fails.
pid_t StartSleeper() {
  pid_t pid = 0;
  const char* argv[] = {"sleep", "30", nullptr};
  if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return 0;
  return pid;
}

// A stand-in for a changer: a child that holds the lock on Prefix + its
// number, as a changer holds its mark, until a signal ends it. Only calls
// that are safe after fork in a process with threads.
pid_t StartMarkHolder(const std::string& Prefix) {
  // The path is prepared before fork so the child only fills in digits. The 16 spare bytes hold
  // the pid's digits plus the terminating zero, which the zero-filled buffer already provides.
  char path[4096] = {};
  if (Prefix.size() + 16 > sizeof path) return 0;
  Prefix.copy(path, Prefix.size());
  // Once the lock is held, the child writes one byte to the pipe. The parent closes its own write
  // end first, so a child that dies early makes the read return 0 instead of blocking.
  int ready[2];
  if (::pipe(ready) != 0) return 0;
  const pid_t pid = ::fork();
  if (pid == 0) {
    char digits[16];
    int n = 0;
    // Collects the pid's digits last to first, then copies them back in reverse. For example, pid
    // 4321 collects "1234" and appends "4321".
    for (pid_t own = ::getpid(); own > 0; own /= 10) digits[n++] = char('0' + own % 10);
    char* end = path + Prefix.size();
    while (n > 0) *end++ = digits[--n];
    const int fd = ::open(path, O_RDWR | O_CREAT, 0600);
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    // A non-blocking write lock over the whole file, since l_start and l_len are zero. If it
    // fails, the child exits with status 1.
    if (fd < 0 || ::fcntl(fd, F_SETLK, &l) != 0) ::_exit(1);
    if (::write(ready[1], "1", 1) != 1) ::_exit(1);
    // The child waits until a signal ends it. SIGTERM's default action kills it, which the test
    // checks.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  const bool locked = pid > 0 && ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  // A child that never confirmed the lock is reaped here, so no zombie is left behind.
  if (pid > 0 && !locked) ::waitpid(pid, nullptr, 0);
  return locked ? pid : 0;
}

TEST_F(FakeDesktop, WallpaperChangersOfThisAndOtherProcessesAreClosed) {
  auto* a = new twallpaperform(nullptr);
  a->SetCaption("kavrelinwallpaper");
  // caFree makes closing free this form, which the test detects by its absence from Screen's
  // forms.
  a->OnClose = [](TObject*, TCloseAction& Action) { Action = caFree; };
  auto* refusing = new twallpaperform(nullptr);
  refusing->SetCaption("KavrelinWallpaper");
  refusing->OnCloseQuery = [](TObject*, bool& CanClose) { CanClose = false; };
  auto* other = new twallpaperform(nullptr);
  other->SetCaption("etwas anderes");
  a->Show();
  refusing->Show();
  other->Show();

  // Another changer process, which holds its mark, and a mark left over whose
  // number now belongs to another process, although of the same program.
  const std::string runtime = test::RuntimeFolderIn(Dir);
  ForceDirectories(runtime);
  // changer holds the lock on its mark file. stranger has a mark file but no lock.
  const pid_t changer = StartMarkHolder(runtime + "wallpaper-"), stranger = StartSleeper();
  ASSERT_GT(changer, 0);
  ASSERT_GT(stranger, 0);
  char exe[4096] = {};
  ASSERT_GT(::readlink(("/proc/" + std::to_string(stranger) + "/exe").c_str(), exe, sizeof exe - 1), 0);
  // The stranger's mark holds its executable path, as a changer's mark would, but without the lock
  // it must not be treated as a changer.
  test::WriteText(runtime + "wallpaper-" + std::to_string(stranger), exe);
  // A mark whose process is gone must be removed without any signal being sent.
  test::WriteText(runtime + "wallpaper-999999999", exe);  // long gone
  // This process's own mark, which must outlive the call.
  AnnounceWallpaperChanger();  // this process: never asked to end itself

  CloseWallpaperChangers();  // ends although one window refuses
  int status = 0;
  // It ends at once; one that does not is ended here, so a fault cannot hang the test.
  bool ended = false;
  // Polls every 10 ms for at most 1000 rounds, about 10 seconds.
  for (int i = 0; i < 1000 && !ended; ++i) {
    ended = ::waitpid(changer, &status, WNOHANG) == changer;
    if (!ended) ::usleep(10000);
  }
  if (!ended) {
    ::kill(changer, SIGKILL);
    ::waitpid(changer, nullptr, 0);
  }
  // The changer must have died from SIGTERM.
  EXPECT_TRUE(ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  // The stranger is never signalled, although its mark is deleted.
  EXPECT_EQ(::waitpid(stranger, &status, WNOHANG), 0);  // still running
  for (const pid_t gone : {changer, stranger, pid_t(999999999)})
    EXPECT_FALSE(FileExists(runtime + "wallpaper-" + std::to_string(gone))) << gone;
  // The calling process keeps its own mark.
  EXPECT_TRUE(FileExists(runtime + "wallpaper-" + std::to_string(::getpid())));
  EXPECT_TRUE(refusing->Visible());
  EXPECT_TRUE(other->Visible());
  bool aGone = true;
  // The form set to caFree has been freed, so it no longer appears among Screen's forms.
  for (int32_t i = 0; i < Screen->FormCount(); ++i) aGone = aGone && Screen->Forms(i) != a;
  EXPECT_TRUE(aGone);
  ::kill(stranger, SIGKILL);
  ::waitpid(stranger, &status, 0);
  // The two forms that stayed open are still owned by the test and are freed here.
  delete refusing;
  delete other;
}

}  // namespace
}  // namespace kv
