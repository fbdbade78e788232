/*
 * Tests how TPropsStorage saves published properties of the components named in a list of
 * "Component.Property" lines, and how it reads them back. The fixture binds the storage's read,
 * write and erase-section callbacks to an in-memory map of sections. It then resolves the list
 * lines to components under Owner with SyncStoredList. StoreObjectsProps writes each value as text
 * under the identifier "Component_Property" in the storage's Section, and LoadObjectsProps parses
 * that text back. String lists go to their own sub-section, and nested object properties add their
 * names to the identifier with no separator.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "components/props_storage.h"
#include "platform/graphics/canvas.h"
#include "platform/rtl/strings.h"

namespace kv {
namespace {

// A component with a published property of each kind the storage handles.
class TProbe : public TComponent {
 public:
  using TComponent::TComponent;
  int32_t Count = 0;
  bool Checked = false;
  double Ratio = 0;
  TFontStyles Styles;
  std::string Caption;
  char Letter = 'a';
  // A class property: it is saved as a "Count" plus "ItemN" sub-section, not as a value of its
  // own.
  TStringList Lines;
  // Nested object: its own properties are saved under identifiers such as "Probe1_FontSize".
  TFont Font;
  // A component reference, saved as the referenced component's name.
  TComponent* Buddy = nullptr;

  // The table is built once, on top of TComponent's, from getter and setter member pointers. Lines
  // and Font only get getters that return the embedded objects, so the storage edits them in
  // place; the const_cast is needed because the getter receives a const probe.
  const TPropertyTable& PropertyTable() const override {
    static const auto& table = TPropertyTable::Make<TProbe>(TComponent::PropertyTable(), [](auto& p) {
      p.Integer("Count", &TProbe::Count, &TProbe::Count);
      p.Bool("Checked", &TProbe::Checked, &TProbe::Checked);
      p.Float("Ratio", &TProbe::Ratio, &TProbe::Ratio);
      // The element names, in order, give the "[fsBold,fsUnderline]" text that is written and
      // parsed.
      p.Set("Styles", &TProbe::Styles, &TProbe::Styles, {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
      p.String("Caption", &TProbe::Caption, &TProbe::Caption);
      p.Char("Letter", &TProbe::Letter, &TProbe::Letter);
      p.Object("Lines", [](const TProbe& o) { return const_cast<TStringList*>(&o.Lines); });
      p.Object("Font", [](const TProbe& o) { return const_cast<TFont*>(&o.Font); });
      p.Object("Buddy", &TProbe::Buddy, &TProbe::Buddy);
      p.Method("OnChange");
    });
    return table;
  }
};

// The store: sections of identifiers, in memory.
struct TMemoryStore {
  // Section name, then identifier, then value. Sub-sections of lists are separate keys such as
  // "Tform1.Probe1_Lines".
  std::map<std::string, std::map<std::string, std::string>> Sections;
  void Bind(TPropsStorage& S) {
    // A missing section or identifier yields the default D that the storage passes in, so the
    // storage can tell whether a value was absent.
    S.OnReadString = [this](const std::string& Sec, const std::string& I, const std::string& D) {
      auto s = Sections.find(Sec);
      if (s == Sections.end()) return D;
      auto v = s->second.find(I);
      return v == s->second.end() ? D : v->second;
    };
    S.OnWriteString = [this](const std::string& Sec, const std::string& I, const std::string& V) {
      Sections[Sec][I] = V;
    };
    // Erasing a section that is not there does nothing.
    S.OnEraseSection = [this](const std::string& Sec) { Sections.erase(Sec); };
  }
};

class PropsStorageTest : public ::testing::Test {
 protected:
  // Owner owns both probes. Their names are what list lines and stored Buddy values are matched
  // against.
  void SetUp() override {
    Probe = new TProbe(&Owner);
    Probe->SetName("Probe1");
    Other = new TProbe(&Owner);
    Other->SetName("Other");
    Store.Bind(Storage);
    Storage.Section = "Tform1";
  }
  // Replaces List with the given lines and resolves them. Lines naming an unknown component or
  // lacking a property are dropped, and each kept line gets its component as the line's object.
  void Listed(std::initializer_list<const char*> Lines) {
    List.Clear();
    for (const char* l : Lines) List.Add(l);
    SyncStoredList(&Owner, List, true);
  }
  // operator[] creates an empty entry when the identifier is missing, so the helper can both read
  // and plant values.
  std::string& Value(const std::string& Ident) { return Store.Sections["Tform1"][Ident]; }

  TComponent Owner{nullptr};
  TProbe* Probe = nullptr;
  TProbe* Other = nullptr;
  TMemoryStore Store;
  TPropsStorage Storage;
  TStringList List;
};

TEST_F(PropsStorageTest, EveryKindIsWrittenAsTextAndReadBack) {
  Listed({"Probe1.Count", "Probe1.Checked", "Probe1.Ratio", "Probe1.Styles", "Probe1.Caption", "Probe1.Letter",
          "Probe1.Lines", "Probe1.Font", "Probe1.Buddy"});
  Probe->Count = -17;
  Probe->Checked = true;
  Probe->Ratio = 0.25;
  Probe->Styles = TFontStyles{fsBold, fsUnderline};
  Probe->Caption = "  Hallo Welt ";
  Probe->Letter = 'Q';
  Probe->Lines.SetText("eins\nzwei\n");
  Probe->Font.SetSize(14);
  Probe->Buddy = Other;
  Storage.StoreObjectsProps(&Owner, List);
  EXPECT_EQ(Value("Probe1_Count"), "-17");
  EXPECT_EQ(Value("Probe1_Checked"), "True");
  EXPECT_EQ(Value("Probe1_Ratio"), "0.25");
  EXPECT_EQ(Value("Probe1_Styles"), "[fsBold,fsUnderline]");
  EXPECT_EQ(Value("Probe1_Caption"), "Hallo Welt");  // trimmed
  EXPECT_EQ(Value("Probe1_Letter"), "Q");
  EXPECT_EQ(Value("Probe1_FontSize"), "14");  // nested, no separator
  EXPECT_EQ(Value("Probe1_Buddy"), "Other");
  // Index 1 holds the second line, "zwei"; the identifiers start at Item0.
  EXPECT_EQ(Store.Sections["Tform1.Probe1_Lines"]["Count"], "2");
  EXPECT_EQ(Store.Sections["Tform1.Probe1_Lines"]["Item1"], "zwei");
  EXPECT_EQ(Store.Sections["Tform1"].count("Probe1_Lines"), 0u);  // a class property writes no value of its own

  TProbe fresh(nullptr);
  Probe->Count = 0;
  Probe->Checked = false;
  Probe->Ratio = 0;
  Probe->Styles = TFontStyles{};
  Probe->Caption.clear();
  Probe->Letter = 'a';
  Probe->Lines.Clear();
  Probe->Font.SetSize(8);
  Probe->Buddy = nullptr;
  // Every property has been set to something else first, so each assertion below proves that a
  // load put it back.
  Storage.LoadObjectsProps(&Owner, List);
  EXPECT_EQ(Probe->Count, -17);
  EXPECT_TRUE(Probe->Checked);
  EXPECT_EQ(Probe->Ratio, 0.25);
  EXPECT_EQ(Probe->Styles, (TFontStyles{fsBold, fsUnderline}));
  EXPECT_EQ(Probe->Caption, "Hallo Welt");
  EXPECT_EQ(Probe->Letter, 'Q');
  EXPECT_EQ(Probe->Lines.Text(), "eins\nzwei\n");
  EXPECT_EQ(Probe->Font.Size(), 14);
  EXPECT_EQ(Probe->Buddy, Other);
}

TEST_F(PropsStorageTest, FloatsUseAPointWhateverTheLocale) {
  Listed({"Probe1.Ratio"});
  // The global separator is saved and restored so that the locale change does not leak into other
  // tests.
  const char old = DecimalSeparator;
  DecimalSeparator = ',';
  Probe->Ratio = 1.5;
  Storage.StoreObjectsProps(&Owner, List);
  EXPECT_EQ(Value("Probe1_Ratio"), "1.5");
  Probe->Ratio = 0;
  Storage.LoadObjectsProps(&Owner, List);
  EXPECT_EQ(Probe->Ratio, 1.5);
  // A file written with a decimal comma reads the same under a locale with a point.
  DecimalSeparator = '.';
  // Stored with a comma, yet read as 4687.5 while the separator is a point.
  Value("Probe1_Ratio") = "4687,5";
  Storage.LoadObjectsProps(&Owner, List);
  DecimalSeparator = old;
  EXPECT_EQ(Probe->Ratio, 4687.5);
}

// A stored font at the ends of the integers loads back as the same font at
// every start: its size and height are held where they are read.
TEST_F(PropsStorageTest, AFontStoredAtTheEndsOfTheIntegersComesBackTheSame) {
  Listed({"Probe1.Font"});
  const struct {
    const char* Size;
    const char* Height;
  } cases[] = {{"-02148364478", "-02147483648"}, {"12", "2147483647"}, {"2147483647", "-16"},
               {"-2147483648", "0"},            {"9", "-12"},
               // heights of no whole size: the size read beside one keeps it
               {"-02148364478", "-21474"},      {"x", "-6"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Size) + " " + c.Height);
    Store.Sections.clear();
    Value("Probe1_FontSize") = c.Size;
    Value("Probe1_FontHeight") = c.Height;
    // Each of the two rounds starts the font at height -11, loads, and then stores. The second
    // round loads what the first one wrote, so equal results mean that the pair settles after a
    // single load and store.
    std::map<std::string, std::string> starts[2];
    for (auto& stored : starts) {
      Probe->Font.SetHeight(-11);
      Storage.LoadObjectsProps(&Owner, List);
      Storage.StoreObjectsProps(&Owner, List);
      stored = Store.Sections["Tform1"];
    }
    EXPECT_EQ(starts[0], starts[1]);
  }
}

TEST_F(PropsStorageTest, LenientReadingOfStoredText) {
  // These lines differ in case from the names, yet they resolve; the values are still read under
  // the names' own spelling, because the map is case-sensitive.
  Listed({"probe1.checked", "Probe1.STYLES", "Probe1.Count", "Probe1.Ratio", "Probe1.Letter", "Probe1.Buddy"});
  Probe->Ratio = 2;
  Probe->Letter = 'x';
  Probe->Buddy = Other;
  Value("Probe1_Checked") = "true";  // any case
  Value("Probe1_Styles") = "[fsItalic, nonsense ,fsStrikeOut]";  // unknown words skipped
  Value("Probe1_Count") = "12abc";  // no number: 0
  Value("Probe1_Ratio") = "n/a";    // no number: unchanged
  Value("Probe1_Letter") = "";      // empty: unchanged
  // This text clears the reference to nullptr.
  Value("Probe1_Buddy") = "(NULL)";
  Storage.LoadObjectsProps(&Owner, List);
  EXPECT_TRUE(Probe->Checked);
  EXPECT_EQ(Probe->Styles, (TFontStyles{fsItalic, fsStrikeOut}));
  EXPECT_EQ(Probe->Count, 0);
  EXPECT_EQ(Probe->Ratio, 2);
  EXPECT_EQ(Probe->Letter, 'x');
  EXPECT_EQ(Probe->Buddy, nullptr);
  // The empty brackets clear the set.
  Value("Probe1_Styles") = "[]";
  Storage.LoadObjectsProps(&Owner, List);
  EXPECT_TRUE(Probe->Styles.Empty());
}

TEST_F(PropsStorageTest, AnEmptiedListKeepsWhatItHadBefore) {
  Listed({"Probe1.Lines"});
  Probe->Lines.SetText("old\n");
  Storage.StoreObjectsProps(&Owner, List);
  Probe->Lines.Clear();
  Storage.StoreObjectsProps(&Owner, List);  // the sub-section is erased, no Count is written
  EXPECT_EQ(Store.Sections.count("Tform1.Probe1_Lines"), 0u);
  Probe->Lines.SetText("before load\n");
  // With no Count stored, loading leaves the list as it was.
  Storage.LoadObjectsProps(&Owner, List);
  EXPECT_EQ(Probe->Lines.Text(), "before load\n");
}

TEST_F(PropsStorageTest, ADamagedListCountReadsTheLinesThereAre) {
  Listed({"Probe1.Lines"});
  Store.Sections["Tform1.Probe1_Lines"] = {{"Count", "2147483647"}, {"Item0", "eins"}, {"Item1", ""}};
  Storage.LoadObjectsProps(&Owner, List);  // not two billion reads
  // Only the two items present are read; the empty Item1 gives an empty line.
  EXPECT_EQ(Probe->Lines.Text(), "eins\n\n");
}

TEST_F(PropsStorageTest, ListLinesFollowTheirComponents) {
  // "Gone" names no component, "NoPoint" has no dot, and "Other." has no property. The spaces in "
  // Other . Caption " are trimmed away.
  Listed({"Probe1.Count", "Gone.Count", "NoPoint", "Other.", " Other . Caption "});
  ASSERT_EQ(List.Count(), 2);  // unknown components and malformed lines go on load
  EXPECT_EQ(List.Objects(1), Other);
  Probe->SetName("Renamed");
  Probe->Count = 5;
  // Storing rewrites each list line from its component's current name, so the rename changes both
  // the line and the identifier.
  Storage.StoreObjectsProps(&Owner, List);
  EXPECT_EQ(List.Get(0), "Renamed.Count");
  EXPECT_EQ(Value("Renamed_Count"), "5");
  // An empty property gives an empty item, not "A.".
  EXPECT_EQ(JoinStoredItem("A", ""), "");
  EXPECT_EQ(JoinStoredItem("A", "B"), "A.B");
}

TEST_F(PropsStorageTest, AReferenceToAnotherOwnersComponentNamesTheOwner) {
  TComponent foreign(nullptr);
  auto* c = new TProbe(&foreign);
  c->SetName("Far");
  Listed({"Probe1.Buddy"});
  Probe->Buddy = c;
  Storage.StoreObjectsProps(&Owner, List);
  EXPECT_EQ(Value("Probe1_Buddy"), "Component.Far");  // unnamed owner: its class name without "T"
}

}  // namespace
}  // namespace kv
