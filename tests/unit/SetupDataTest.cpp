// The setup data file and the INI look-up, against small files on disk read by
// the platform's own INI reader.
#include <gtest/gtest.h>

#include "RunState.h"
#include "TestSupport.h"
#include "config/IniFile.h"

using testing_support::ReadLogRecords;
using testing_support::RecordLines;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

constexpr char kTag[] = "DataControl::GetSetupData::setup dat file";

class SetupDataTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRunState(dir / "run.log"); }
    void TearDown() override { ResetRunState(); }

    // The data file is named after the running program.
    std::string DataFile() const { return dir / "unit_tests.dat"; }
    std::vector<std::string> Records() const { return RecordLines(ReadLogRecords(dir / "run.log")); }

    TempDir dir;
};

TEST_F(SetupDataTest, PicksTheLaunchConfigurationForThePlatform)
{
    struct {
        const char* data;
        const char* platform;
        const char* inifile; // what follows "<location>\"
    } cases[] = {
        {"[win]\r\ninifile=a.ini\r\n[default]\r\ninifile=b.ini\r\n", "win", "a.ini"},
        {"[win]\r\ninifile=a.ini\r\n[default]\r\ninifile=b.ini\r\n", "wx6", "b.ini"},
        // No section has an empty name: an unknown platform reads "default".
        {"[win]\r\ninifile=a.ini\r\n[default]\r\ninifile=b.ini\r\n", "", "b.ini"},
        // Wine's reader files keys above the first header under an empty
        // section name; an empty platform code still reads "default" only.
        {"inifile=early.ini\r\n[default]\r\ninifile=b.ini\r\n", "", "b.ini"},
        {"inifile=early.ini\r\n[win]\r\nx=1\r\n", "", ""},
        // Present but empty: one blank, and "default" is not consulted.
        {"[wx6]\r\ninifile=\r\n[default]\r\ninifile=b.ini\r\n", "wx6", " "},
        // The reader finds INIFILE in any case, but the presence test is exact,
        // so the empty key counts as missing.
        {"[WX6]\r\nINIFILE=\r\n[default]\r\ninifile=b.ini\r\n", "wx6", "b.ini"},
        {"[other]\r\nkey=1\r\n", "win", ""},
        {"", "win", ""},
        // Names in any case, quotes and surrounding blanks dropped.
        {"[Win]\r\n  InIfile  =  \"my launch.ini\"  \r\n", "win", "my launch.ini"},
        {"[DEFAULT]\r\ninifile='b c.ini'\r\n", "wx6", "b c.ini"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A folder per case: the reader may keep a file it read a moment ago.
        const std::string location = dir / ("case" + std::to_string(++n));
        WriteFile(location + "\\unit_tests.dat", c.data);
        EXPECT_EQ(DataControl::GetSetupData(c.platform, location), location + "\\" + c.inifile)
            << c.data << " on '" << c.platform << "'";
    }
    EXPECT_TRUE(Records().empty());
}

TEST_F(SetupDataTest, MissingDataFileIsRejectedAndLogged)
{
    EXPECT_EQ(DataControl::GetSetupData("win", dir.Path()), "");
    EXPECT_EQ(Records(), std::vector<std::string>{"ERROR: " + std::string(kTag) + " is invalid: =" + DataFile()});
}

TEST_F(SetupDataTest, HiddenWithArchiveIsUsed)
{
    // Hidden alone (0x2) cannot be made here: Wine adds the archive bit to
    // every file it reports. The exact-word rule itself is in the table below.
    WriteFile(DataFile(), "[default]\r\ninifile=b.ini\r\n");
    ASSERT_TRUE(::SetFileAttributesA(DataFile().c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_EQ(::GetFileAttributesA(DataFile().c_str()),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(DataControl::GetSetupData("win", dir.Path()), dir.Path() + "\\b.ini");
    EXPECT_TRUE(Records().empty());
}

TEST(SetupDataRejection, OnlyAnExactAttributeWordRejects)
{
    struct {
        DWORD attributes;
        const char* text; // nullptr: usable
    } cases[] = {
        {INVALID_FILE_ATTRIBUTES, " is invalid: "},
        {0x800, " is compressed: "},
        {0x4000, " is encrypted: "},
        {0x2, " is hidden: "},
        {0x4, " is system: "},
        {0x22, nullptr},
        {0x6, nullptr},
        {0x804, nullptr},
        {0x1, nullptr},
        {0x20, nullptr},
        {0x80, nullptr},
        {0x0, nullptr},
    };
    for (const auto& c : cases) {
        const char* text = IniFile::SetupDataRejection(c.attributes);
        EXPECT_STREQ(text, c.text) << std::hex << c.attributes;
    }
}

TEST_F(SetupDataTest, ReadIniValueFallsBackToDefaultAndMarksEmptyKeys)
{
    const std::string ini = dir / "launch.ini";
    WriteFile(ini, "top=above\r\nnone=\r\n[win]\r\njre=jre-win.exe\r\nempty=\r\nUpper=\r\n[default]\r\njre=jre."
                   "exe\r\nlaunch=go.exe\r\n"
                   "upper=up\r\nbare=\r\n");
    struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"win", "jre", "jre-win.exe"},
        {"WIN", "JRE", "jre-win.exe"},
        {"wx6", "jre", "jre.exe"},
        {"win", "launch", "go.exe"},
        {"win", "empty", " "},
        {"win", "upper", "up"}, // "Upper=" is not "upper": the look-up goes on
        {"win", "Upper", " "},
        {"wx6", "bare", " "},
        {"win", "missing", ""},
        {"", "jre", "jre.exe"},
        {"", "top", ""}, // keys above the first header belong to no section
        {"", "none", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataControl::ReadIniValue(c.section, c.key, ini), c.value) << c.section << "/" << c.key;

    EXPECT_EQ(DataControl::ReadIniValue("win", "jre", dir / "absent.ini"), "");
    EXPECT_EQ(DataControl::IniKeyExists("win", "empty", ini), 1);
    EXPECT_EQ(DataControl::IniKeyExists("win", "EMPTY", ini), 0);
    EXPECT_EQ(DataControl::IniKeyExists("wx6", "jre", ini), 0);
    EXPECT_EQ(DataControl::IniKeyExists("win", "jre", dir / "absent.ini"), 0);
    EXPECT_EQ(DataControl::IniKeyExists("", "none", ini), 0);
}

TEST_F(SetupDataTest, LongValuesAreCutTo4095Characters)
{
    const std::string ini = dir / "long.ini";
    const std::string longValue(5000, 'v');
    WriteFile(ini, "[win]\r\nkey=" + longValue + "\r\nexact=" + longValue.substr(0, 4095) + "\r\n");
    EXPECT_EQ(DataControl::ReadIniValue("win", "key", ini), longValue.substr(0, 4095));
    EXPECT_EQ(DataControl::ReadIniValue("win", "exact", ini), longValue.substr(0, 4095));

    const std::string location = dir / "data";
    WriteFile(location + "\\unit_tests.dat", "[default]\r\ninifile=" + longValue + "\r\n");
    EXPECT_EQ(DataControl::GetSetupData("win", location), location + "\\" + longValue.substr(0, 4095));
}

TEST(IniKeyNames, SplitsTheReadersList)
{
    struct {
        std::string list;
        std::vector<std::string> names;
    } cases[] = {
        {std::string("\0\0", 2), {}},
        {std::string("", 0), {}},
        {std::string("a\0", 2), {"a"}},
        {std::string("a\0bc\0\0", 6), {"a", "bc"}},
        {std::string("a\0bc\0\0ignored\0", 14), {"a", "bc"}},
        {std::string("a\0bc", 4), {"a", "bc"}}, // no closing NUL within the length
    };
    for (const auto& c : cases)
        EXPECT_EQ(IniFile::SplitKeyNames(c.list.data(), c.list.size()), c.names);
}

TEST(IniKeyNames, ReaderCutsAShortBufferAndTheListGrowsUntilItFits)
{
    TempDir dir;
    const std::string ini = dir / "names.ini";
    std::string text = "[properties]\r\n";
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) {
        names.push_back("Name_" + std::to_string(i) + std::string(static_cast<size_t>(i), 'x'));
        text += names.back() + "=value" + std::to_string(i) + "\r\n";
    }
    WriteFile(ini, text);

    // The reader's own rule that the growth relies on: a cut list gives size - 2.
    char small[64];
    EXPECT_EQ(::GetPrivateProfileStringA("properties", nullptr, "", small, sizeof small, ini.c_str()),
              sizeof small - 2);

    for (DWORD first : {DWORD{4}, DWORD{16}, DWORD{260}, DWORD{4096}})
        EXPECT_EQ(IniFile::ReadKeyNames("properties", ini, first), names) << first;
    EXPECT_EQ(IniFile::ReadKeyNames("PROPERTIES", ini), names);
    EXPECT_TRUE(IniFile::ReadKeyNames("missing", ini).empty());
    EXPECT_TRUE(IniFile::ReadKeyNames("properties", dir / "absent.ini").empty());
}

} // namespace
