// The boundary where text changes form: UTF-8 inside, UTF-16 at the call.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "TestSupport.h"
#include "win/Folder.h"
#include "win/Utf.h"

namespace {

using testing_support::TempDir;

TEST(Utf, ConvertsBothWaysWithoutLoss)
{
    const struct {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"C:\\plain.txt", L"C:\\plain.txt"},
        {"Rados\xC5\x82"
         "aw",
         L"Rados\u0142aw"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", L"\u65E5\u672C.txt"},
        {"\xCE\xA9 O \xC4\x81 a", L"\u03A9 O \u0101 a"},
        {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"}, // beyond U+FFFF: a surrogate pair
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(win::ToWide(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(win::ToUtf8(c.wide), c.utf8) << c.utf8;
    }
}

TEST(Utf, TextThatIsNotUtf8NamesNothing)
{
    // Code page bytes, an overlong form, a surrogate, a cut sequence.
    for (const std::string bad : {"Rados\xB3"
                                  "aw",
                                  "\xC0\xAF", "\xED\xA0\x80", "\xE6\x97", "\xFF"})
        EXPECT_EQ(win::ToWide(bad), L"") << bad;
}

TEST(Utf, SystemTextsAreReadWhole)
{
    wchar_t own[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, own, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(win::ModulePath(), win::ToUtf8(std::wstring(own, length)));

    // A value outside the code page, and one far longer than a path buffer.
    const std::wstring longValue(5000, L'\u0142');
    for (const std::wstring& value : {std::wstring(L"C:\\Users\\Rados\u0142aw"), longValue}) {
        ASSERT_TRUE(::SetEnvironmentVariableW(L"BOOT_UTF_PROBE", value.c_str()));
        EXPECT_EQ(win::EnvironmentValue("BOOT_UTF_PROBE"), win::ToUtf8(value));
    }
    ::SetEnvironmentVariableW(L"BOOT_UTF_PROBE", nullptr);
    EXPECT_EQ(win::EnvironmentValue("BOOT_UTF_PROBE"), "");

    TempDir dir;
    const std::string folder = dir / "\xC5\x81ogs";
    ASSERT_EQ(win::MakeFolderChain(folder), 0u);
    EXPECT_EQ(win::FullPathName(folder + "\\x\\..\\run.log"), folder + "\\run.log");
}

TEST(Folder, MakesEveryMissingParentAndTakesWhatIsThere)
{
    TempDir dir;
    testing_support::WriteFile(dir / "file.txt", "x");
    const struct {
        std::string path;
        bool made;
    } cases[] = {
        {dir / "a\\b\\c", true},
        {dir / "a\\b\\c", true},      // already there
        {dir / "a\\b\\c\\", true},    // a trailing backslash
        {dir / "a/slash/form", true}, // forward slashes
        {dir / "\xD0\x94\\\xE6\x97\xA5\xE6\x9C\xAC\\\xCE\xA9", true},
        {dir / "file.txt", true},         // something of that name: shows when used
        {dir / "file.txt\\below", false}, // a file where a parent should be
        {"", false},
        {"relative\\folder", false},
        {"Rados\xB3"
         "aw",
         false}, // not UTF-8
    };
    for (const auto& c : cases) {
        const unsigned long error = win::MakeFolderChain(c.path);
        EXPECT_EQ(error == 0, c.made) << c.path << ": " << error;
        EXPECT_EQ(win::MakeFolderWithParents(c.path), c.made) << c.path;
        if (c.made && c.path != dir / "file.txt") {
            const DWORD attributes = ::GetFileAttributesW(win::ToWide(c.path).c_str());
            EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) << c.path;
        }
    }
}

} // namespace
