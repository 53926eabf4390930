// The packer's --exclude patterns: a table of patterns, paths and whether
// they match, and patterns that once took exponential time.
#include <gtest/gtest.h>

#include <string>

#include "Glob.h"

using runtimepack::MatchesExclude;
using runtimepack::MatchesName;

namespace {

TEST(Glob, PatternsMatchThePathOrAnyName)
{
    const struct {
        const char* pattern;
        const char* path;
        bool folder;
        bool excluded;
    } cases[] = {
        {"lib/src.zip", "lib/src.zip", false, true},
        {"./lib/src.zip", "lib/src.zip", false, true},
        {"lib/src.zip", "other/lib/src.zip", false, false}, // a path pattern is anchored at the tree's root
        {"src.zip", "lib/src.zip", false, true},            // a name pattern matches at any depth
        {"*.zip", "lib/deep/src.zip", false, true},
        {"lib/*.zip", "lib/deep/src.zip", false, false},  // '*' stays within a name
        {"lib/**.zip", "lib/deep/src.zip", false, false}, // and so does "**" within a name
        {"lib/**.zip", "lib/src.zip", false, true},
        {"lib/**/*.zip", "lib/deep/src.zip", false, true},
        {"lib/**/src.zip", "lib/a/b/src.zip", false, true},
        {"lib/**/src.zip", "lib/src.zip", false, true}, // "**" is any number of names, none included
        {"lib/**/src.zip", "lib/a/b/src.zip/x", false, false},
        {"**/src.zip", "src.zip", false, true},
        {"**/src.zip", "a/b/src.zip", false, true},
        {"**/b/**/x", "a/b/c/b/d/x", false, true},
        {"**/b/**/x", "a/c/d/x", false, false},
        {"lib/**", "lib", true, true},
        {"lib/**", "lib/a/b", false, true},
        {"lib/**", "libx/a", false, false},
        {"lib/*", "lib/modules", false, true},
        {"lib/*", "lib/a/b", false, false},
        {"lib/", "lib", true, true}, // a trailing '/' matches folders only
        {"lib/", "lib", false, false},
        {"lib/", "a/lib", true, true},
        {"**/", "lib", true, true},
        {"**/", "release", false, false}, // "**/" leaves the files at the top
        {"**/", "lib/modules", false, false},
        {"**", "anything/at/all", false, true},
        {"demo", "demo", false, true},
        {"demo", "demo2", false, false},
        {"de?o", "demo", false, true},
        {"de?o", "de/o", false, false},
        {"*.[ch]", "include/jni.h", false, true},
        {"*.[!ch]", "include/jni.h", false, false},
        {"lib/[a-m]*", "lib/modules", false, true},
        {"lib/[a-m]*", "lib/security", false, false},
        {"[]]", "]", false, true},
        {"[", "[", false, true},
        {"a[", "a[", false, true},
        {"*", "anything/at/all", false, true},
        {"*a*b", "xaxxb", false, true},
        {"*a*b", "xaxxbx", false, false},
        {"a*", "", false, false},
        {"*", "", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesExclude(c.pattern, c.path, c.folder), c.excluded)
            << c.pattern << " " << c.path << (c.folder ? " (folder)" : "");
}

// Patterns that make a backtracking matcher take time exponential in the
// stars: they end at once here (the benchmark bench/glob measures them).
TEST(Glob, ManyStarsAgainstALongName)
{
    const std::string name(200, 'a');
    EXPECT_FALSE(MatchesName("*a*a*a*a*a*a*b", name));
    EXPECT_TRUE(MatchesName("*a*a*a*a*a*a*a", name));
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "a/";
    deep += "c";
    EXPECT_FALSE(MatchesExclude("**/a/**/a/**/a/**/a/**/b", deep, false));
    EXPECT_TRUE(MatchesExclude("**/a/**/a/**/a/**/a/**/c", deep, false));
}

} // namespace
