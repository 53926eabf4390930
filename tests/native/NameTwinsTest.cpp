// Paths compared name by name, and the one finder of names that Windows takes
// for one: lists of paths, each with the twins it holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/NameTwins.h"
#include "core/WindowsNames.h"

namespace {

TEST(WindowsPaths, OnePlaceExactlyWhenEveryNameIsOne)
{
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {"C:\\Stage\\Lib\\a.txt", "c:\\stage\\LIB\\A.TXT", true},
        {"C:\\Stage\\docs.\\a", "C:\\Stage\\docs\\a", true}, // a trailing dot, as the path layer drops it
        {"C:\\Stage\\a", "C:\\Stage\\a\\b", false},
        {"C:\\Stage\\ab", "C:\\Stage\\a\\b", false}, // the separator is no letter
        {"C:\\\xE2\x84\xAA", "C:\\K", false},        // the Kelvin sign is not K
        {"C:\\\xCF\x89", "C:\\\xCE\xA9", true},      // ω and Ω
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::CompareWindowsPaths(c.a, c.b, '\\') == 0, c.same) << c.a << " / " << c.b;
        EXPECT_EQ(core::WindowsPathKey(c.a, '\\') == core::WindowsPathKey(c.b, '\\'), c.same) << c.a << " / " << c.b;
    }
    // Ordered name by name: a folder's paths lie together, whatever its names hold.
    EXPECT_LT(core::CompareWindowsPaths("a/z", "a-b", '/'), 0);
    EXPECT_LT(core::CompareWindowsPaths("a", "a/b", '/'), 0);
}

// Every twin the finder reports for a list, as "first|second" heads.
std::set<std::string> TwinsOf(const std::vector<std::string>& paths)
{
    std::vector<std::uint32_t> numbers;
    for (std::uint32_t i = 0; i < paths.size(); ++i)
        numbers.push_back(i);
    std::set<std::string> twins;
    const bool any = core::FindNameTwins(
        numbers.data(), numbers.size(), '/', [&](std::uint32_t i) { return std::string_view(paths[i]); },
        [&](const core::NameTwin& twin) {
            EXPECT_EQ(std::string_view(paths[twin.first]).substr(0, twin.firstHead.size()), twin.firstHead);
            EXPECT_EQ(std::string_view(paths[twin.second]).substr(0, twin.secondHead.size()), twin.secondHead);
            twins.insert(std::string(twin.firstHead) + "|" + std::string(twin.secondHead));
            return true;
        });
    EXPECT_EQ(any, !twins.empty());
    return twins;
}

TEST(NameTwins, FindsEveryPairOfOneFolderAndNothingElse)
{
    const struct {
        std::vector<std::string> paths;
        std::set<std::string> twins;
    } cases[] = {
        {{}, {}},
        {{"bin", "bin/java.exe", "lib", "lib/a.txt", "release"}, {}},
        {{"README.txt", "Readme.txt"}, {"README.txt|Readme.txt"}},
        {{"notes.", "notes"}, {"notes|notes."}},
        {{"a/x", "b/X"}, {}}, // two folders: no twins
        {{"lib", "lib/A.txt", "lib/b", "lib/a.txt"}, {"lib/A.txt|lib/a.txt"}},
        {{"same", "same"}, {"same|same"}}, // one path twice
        {{"\xE2\x84\xAA", "K", "k"}, {"K|k"}},
        // Twin folders: their pair is found, and the same names below them add
        // no pair of another folder.
        {{"A", "A/x", "a", "a/x"}, {"A|a", "a|A"}},
        // Three alike: each neighbour by bytes.
        {{"a", "A", "a."}, {"A|a", "a|a."}},
    };
    for (const auto& c : cases) {
        const auto found = TwinsOf(c.paths);
        for (const std::string& twin : c.twins)
            EXPECT_TRUE(found.count(twin)) << twin << " not found among " << testing::PrintToString(c.paths);
        for (const std::string& twin : found) {
            const auto cut = twin.find('|');
            const std::string a = twin.substr(0, cut), b = twin.substr(cut + 1);
            EXPECT_TRUE(core::WindowsPathKey(a, '/') == core::WindowsPathKey(b, '/'))
                << twin << " reported in " << testing::PrintToString(c.paths);
        }
        if (c.twins.empty())
            EXPECT_TRUE(found.empty()) << testing::PrintToString(c.paths);
    }
}

TEST(NameTwins, StopsWhenAskedAndReportsInByteOrder)
{
    const std::vector<std::string> paths = {"b", "B", "a", "A"};
    std::vector<std::uint32_t> numbers = {0, 1, 2, 3};
    std::vector<std::pair<std::string, std::string>> seen;
    core::FindNameTwins(
        numbers.data(), numbers.size(), '/', [&](std::uint32_t i) { return std::string_view(paths[i]); },
        [&](const core::NameTwin& twin) {
            seen.emplace_back(twin.firstHead, twin.secondHead);
            return false;
        });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("A"), std::string("a")));
}

} // namespace
