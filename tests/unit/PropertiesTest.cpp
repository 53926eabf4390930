// The launch configuration's properties: loading them (with the master file),
// the launch-key look-up with its command-line override, and the expansion.
#include <gtest/gtest.h>

#include <utility>

#include "RunState.h"
#include "TestSupport.h"
#include "config/IniFile.h"
#include "sys/EnvCalls.h"

using testing_support::ReadLogRecords;
using testing_support::RecordLines;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Flattens the linked list into pairs, keeping its order and any repeated names, since expansion
// depends on both. Properties() returns a reference to the head node, so a list without properties
// still yields one pair of empty strings.
Pairs ListOf(const DataControl& params)
{
    Pairs list;
    for (const PropertyNode* node = &params.Properties(); node != nullptr; node = node->next)
        list.emplace_back(node->name, node->value);
    return list;
}

class PropertiesTest : public ::testing::Test {
protected:
    // The log goes into this test's own folder, so Records() sees only what this test caused.
    void SetUp() override { ResetRunState(dir / "run.log"); }
    void TearDown() override { ResetRunState(); }

    std::vector<std::string> Records() const { return RecordLines(ReadLogRecords(dir / "run.log")); }
    // The command line with a temp location of its own, so that the parse
    // writes nothing to the log; "-templocation" and its value are cut again.
    std::string Cmd(const std::string& rest = "") const { return "-templocation \"" + dir.Path() + "\" " + rest; }
    // Returns the full path, ready to pass to GetProperties or to name as a master file. The name
    // may include a subfolder.
    std::string Write(const std::string& name, const std::string& text) const
    {
        WriteFile(dir / name, text);
        return dir / name;
    }

    TempDir dir;
};

TEST_F(PropertiesTest, LaunchKeyIsExpandedAndACommandLineValueWinsOnce)
{
    const std::string ini = Write("launch.ini", "[properties]\r\nVER=1.2\r\n[win]\r\nlaunch=app<VER>\\run.exe\r\n");
    // The command line carries both an override for the launch key and a trailing word, to show
    // what is left once the override is taken.
    DataControl params(Cmd("-launch go.exe rest"));
    ASSERT_EQ(params.GetProperties(ini), 1);

    // The order of these look-ups matters. The first takes "-launch go.exe" off the command line,
    // leaving "rest"; the second therefore reaches the file, where app, the value 1.2 and \run.exe
    // are joined. The wx6 look-up finds neither its own section nor a default one and gives an
    // empty string.
    EXPECT_EQ(params.GetProperty("win", "launch", ini), "go.exe");
    EXPECT_EQ(params.GetCmdLine(), "rest");
    EXPECT_EQ(params.GetProperty("win", "launch", ini), "app1.2\\run.exe");
    EXPECT_EQ(params.GetProperty("wx6", "launch", ini), "");

    // A command-line value is taken as written, placeholders and all.
    DataControl literal(Cmd("-launch <VER>.exe"));
    ASSERT_EQ(literal.GetProperties(ini), 1);
    EXPECT_EQ(literal.GetProperty("win", "launch", ini), "<VER>.exe");
    EXPECT_TRUE(Records().empty());
}

TEST_F(PropertiesTest, ExpandsInListOrderWithoutSearchingReplacementsAgain)
{
    // Each property is applied in turn to the whole text. With A before B, A's placeholder turns
    // into B's followed by x, and B then makes it "yx"; with B first, its turn has passed and B's
    // placeholder stays. X, whose value is its own placeholder, shows that replaced text is not
    // searched again for the same name, which would never end. The last row has no properties, and
    // the nameless head node must not consume the empty placeholder.
    struct {
        const char* properties;
        const char* text;
        const char* expanded;
    } cases[] = {
        {"A=<B>x\r\nB=y", "<A>", "yx"},
        {"B=y\r\nA=<B>x", "<A>", "<B>x"},
        {"EMPTY=", "[<EMPTY>]", "[ ]"},
        {"VER=1", "<ver>/<VER>", "<ver>/1"},
        {"X=<X>", "<X>-<X>", "<X>-<X>"},
        {"A=aa", "<A><A>b<A <A>>", "aaaab<A aa>"},
        {"A=\"quoted\"", "<A>", "quoted"},
        // Without a master file there is no WORKINGDIR record.
        {"A=1", "<WORKINGDIR>", "<WORKINGDIR>"},
        {"", "<>x<A>", "<>x<A>"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Every case has a file of its own, so no case can be answered from an earlier one's
        // content.
        const std::string ini =
            Write("expand" + std::to_string(++n) + ".ini", std::string("[properties]\r\n") + c.properties + "\r\n");
        DataControl params(Cmd());
        ASSERT_EQ(params.GetProperties(ini), 1);
        EXPECT_EQ(params.ExpandProperties(c.text), c.expanded) << c.properties << " | " << c.text;
    }
    EXPECT_TRUE(Records().empty());
}

TEST_F(PropertiesTest, MasterFileAddsNewNamesThenTheTwoFolders)
{
    // A and WORKINGDIR also stand in the launch configuration, so the master's values for them are
    // dropped; only C and MASTERPROP are new.
    const std::string master =
        Write("shared\\master.ini", "[properties]\r\nA=from master\r\nC=3\r\nMASTERPROP=plain\r\nWORKINGDIR=m\r\n");
    const std::string ini =
        Write("launch.ini", "[properties]\r\nA=1\r\nMASTERPROP=" + master + "\r\nWORKINGDIR=mine\r\nB=\r\n");
    DataControl params(Cmd());
    ASSERT_EQ(params.GetProperties(ini), 1);

    // The configuration's own MASTERPROP is used up as the master's path and is not listed. The
    // two folders are appended without a check for duplicates, so WORKINGDIR appears twice.
    const Pairs expected = {{"A", "1"},
                            {"WORKINGDIR", "mine"},
                            {"B", " "},
                            {"C", "3"},
                            {"MASTERPROP", "plain"}, // an ordinary property in the master file
                            {"WORKINGDIR", EnvCalls::GetCurrentDir()},
                            {"LAUNCHERDIR", EnvCalls::GetModuleDir()}};
    EXPECT_EQ(ListOf(params), expected);
    // The earlier WORKINGDIR replaces the placeholder, so the appended one finds nothing left to
    // replace.
    EXPECT_EQ(params.ExpandProperties("<WORKINGDIR>|<LAUNCHERDIR>"), "mine|" + EnvCalls::GetModuleDir());
    EXPECT_EQ(Records(), std::vector<std::string>{"INFO: DataControl::GetProperties::masterProperty=" + master});
}

TEST_F(PropertiesTest, RelativeMasterIsFoundBesideTheConfiguration)
{
    // Unique names, so that nothing of that name is found where the reader
    // looks first (the current folder, or the Windows folder for a bare name).
    const std::string unique = "master_" + std::to_string(::GetCurrentProcessId());
    Write(unique + ".ini", "[properties]\r\nBARE=1\r\n");
    Write("sub\\" + unique + ".ini", "[properties]\r\nNESTED=2\r\n");
    struct {
        std::string value;
        std::string logged;
        Pairs added;
    } cases[] = {
        {unique + ".ini", unique + ".ini", {{"BARE", "1"}}},
        {"sub/" + unique + ".ini", "sub\\" + unique + ".ini", {{"NESTED", "2"}}},
        // Empty still names a master file: it is the one blank.
        {"", " ", {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A log per case keeps each comparison to that case's single record; Records() would read
        // run.log instead.
        ResetRunState(dir / ("run" + std::to_string(++n) + ".log"));
        const std::string ini =
            Write("launch" + std::to_string(n) + ".ini", "[properties]\r\nOWN=x\r\nMASTERPROP=" + c.value + "\r\n");
        DataControl params(Cmd());
        ASSERT_EQ(params.GetProperties(ini), 1);
        // Own properties come first, then the master's, then the two folders. The folders are
        // added even for the blank name, which contributes no properties.
        Pairs expected = {{"OWN", "x"}};
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        expected.push_back({"WORKINGDIR", EnvCalls::GetCurrentDir()});
        expected.push_back({"LAUNCHERDIR", EnvCalls::GetModuleDir()});
        EXPECT_EQ(ListOf(params), expected) << c.value;
        EXPECT_EQ(RecordLines(ReadLogRecords(dir / ("run" + std::to_string(n) + ".log"))),
                  std::vector<std::string>{"INFO: DataControl::GetProperties::masterProperty=" + c.logged});
    }
}

TEST_F(PropertiesTest, LongSectionsAreLoadedWhole)
{
    // Forty names of over a hundred characters in each file: far more than a
    // fixed list buffer of a few thousand characters holds.
    auto section = [](const std::string& prefix, Pairs& expected) {
        std::string text = "[properties]\r\n";
        // Each name is 108 or 109 characters long, so the forty names alone take over 4300
        // characters. The last value is empty and must load as one blank, which also shows that
        // the end of the list was reached.
        for (int i = 0; i < 40; ++i) {
            const std::string name = prefix + std::to_string(i) + "_" + std::string(100, 'n');
            const std::string value = i == 39 ? "" : std::string(300, static_cast<char>('a' + i % 26));
            text += name + "=" + value + "\r\n";
            expected.push_back({name, value.empty() ? " " : value});
        }
        return text;
    };
    Pairs expected;
    // The lambda appends to expected as it builds the text, so the configuration's section must be
    // built before the master's to match the loading order. The differing prefixes keep every
    // master name new.
    const std::string ownSection = section("Launch", expected);
    const std::string master = Write("master.ini", section("Master", expected));
    const std::string ini = Write("launch.ini", ownSection + "MASTERPROP=" + master + "\r\n");
    expected.push_back({"WORKINGDIR", EnvCalls::GetCurrentDir()});
    expected.push_back({"LAUNCHERDIR", EnvCalls::GetModuleDir()});

    DataControl params(Cmd());
    ASSERT_EQ(params.GetProperties(ini), 1);
    EXPECT_EQ(ListOf(params), expected);
}

TEST_F(PropertiesTest, IndexedKeysAndClearing)
{
    // The index is appended to the key name, so 12 reads copy12. Keys for 1000 and -1 exist in the
    // file, yet must not be found: 0 and 999 are the outermost indexes that work.
    const std::string ini = Write(
        "launch.ini", "[properties]\r\nVER=1.2\r\n[win]\r\ncopy12=a<VER>\r\n[default]\r\ncopy0=zero\r\ncopy999=last\r\n"
                      "copy1000=beyond\r\ncopy-1=negative\r\n");
    DataControl params(Cmd("-copy1 cmd.txt"));
    ASSERT_EQ(params.GetProperties(ini), 1);
    EXPECT_EQ(params.GetIndexedProperty("win", "copy", 12, ini), "a1.2");
    // No section holds copy1; the value comes from the command line.
    EXPECT_EQ(params.GetIndexedProperty("win", "copy", 1, ini), "cmd.txt");
    EXPECT_EQ(params.GetIndexedProperty("win", "copy", 0, ini), "zero");
    EXPECT_EQ(params.GetIndexedProperty("win", "copy", 999, ini), "last");
    EXPECT_EQ(params.GetIndexedProperty("win", "copy", 1000, ini), "");
    EXPECT_EQ(params.GetIndexedProperty("win", "copy", -1, ini), "");
    EXPECT_EQ(params.GetIndexedProperty("win", "copy", 2, ini), "");

    // Clearing leaves just the empty head node, and loading again fills that node instead of
    // adding behind it, so VER is the only pair.
    params.ClearProperties();
    EXPECT_EQ(ListOf(params), (Pairs{{"", ""}}));
    EXPECT_EQ(params.ExpandProperties("<VER>"), "<VER>");
    ASSERT_EQ(params.GetProperties(ini), 1);
    EXPECT_EQ(ListOf(params), (Pairs{{"VER", "1.2"}}));
}

TEST_F(PropertiesTest, MissingConfigurationGivesNoProperties)
{
    DataControl params(Cmd());
    // The result is 1 even for an absent file, so it does not tell whether anything was read. With
    // no master file named, the two folders are not added either.
    EXPECT_EQ(params.GetProperties(dir / "absent.ini"), 1);
    EXPECT_EQ(ListOf(params), (Pairs{{"", ""}}));
    EXPECT_TRUE(Records().empty());
}

} // namespace
