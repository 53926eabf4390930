// Where a target lands once "." and ".." are resolved: decided on the text.
#include <gtest/gtest.h>

#include "core/TargetPath.h"

namespace {

TEST(TargetPath, ResolvePath)
{
    const struct {
        const char* path;
        const char* resolved; // nullptr: does not resolve
    } cases[] = {
        {"C:\\stage\\a.txt", "C:\\stage\\a.txt"},
        {"C:\\stage\\.\\sub\\..\\a.txt", "C:\\stage\\a.txt"},
        {"C:/stage//sub/./b", "C:\\stage\\sub\\b"},
        {"C:\\stage\\sub\\", "C:\\stage\\sub"},
        {"C:\\", "C:\\"},
        {"C:\\stage\\..", "C:\\"},
        {"C:\\stage\\..\\..", nullptr}, // above the root
        {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"},
        {"\\\\server\\share\\..\\other", nullptr},
        {"\\\\server", nullptr},
        {"stage\\x\\..\\a", "stage\\a"}, // relative
        {"stage\\..\\..", nullptr},
        {"\\stage\\.\\a", "\\stage\\a"}, // rooted on the current drive
        {"C:stage\\a\\..", "C:stage"},   // relative to C:'s own current folder
        {"C:\\stage\\D:\\x", nullptr},   // a drive in mid-path
        {"C:\\stage\\a.txt:stream", nullptr},
        {"C:\\stage\\...\\x", nullptr}, // dots and blanks only: trimmed by Windows
        {"C:\\stage\\.. \\x", nullptr},
        {"C:\\stage\\ ", "C:\\stage"},
        {"C:\\stage\\. \\x", "C:\\stage\\x"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto resolved = core::ResolvePath(c.path);
        if (c.resolved == nullptr)
            EXPECT_FALSE(resolved.has_value()) << c.path << " -> " << resolved.value_or("");
        else
            EXPECT_EQ(resolved.value_or("<none>"), c.resolved) << c.path;
    }
}

TEST(TargetPath, StaysInside)
{
    const std::string stage = "Z:\\tmp\\_setup42";
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {stage + "\\a.txt", true},
        {stage, true},
        {stage + "\\", true},
        {stage + "\\sub\\..\\a.txt", true},
        {stage + "\\sub\\..\\..\\_setup42\\a.txt", true},
        {"z:\\TMP\\_SETUP42\\a.txt", true}, // case does not matter
        {stage + "\\..\\escaped.txt", false},
        {stage + "\\..\\..\\escaped.txt", false},
        {stage + "\\..\\_setup420\\a.txt", false}, // a sibling sharing the prefix
        {stage + "0\\a.txt", false},
        {"Z:\\tmp", false},
        {"C:\\tmp\\_setup42\\a.txt", false},      // another drive
        {stage + "\\C:\\evil.txt", false},        // a drive-qualified value after the folder
        {stage + "\\\\\\server\\share\\x", true}, // an absolute value collapses under the folder
        {"\\\\server\\share\\x", false},
        {"a.txt", false},
        {stage + "\\..\\..\\..\\..\\x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::StaysInside(stage, c.path), c.inside) << c.path;

    EXPECT_TRUE(core::StaysInside("C:\\", "C:\\x\\y"));
    EXPECT_TRUE(core::StaysInside("\\\\srv\\sh\\stage", "\\\\SRV\\sh\\stage\\x"));
    EXPECT_FALSE(core::StaysInside("\\\\srv\\sh\\stage", "\\\\srv\\sh2\\stage\\x"));
    EXPECT_TRUE(core::StaysInside("relative", "relative\\x"));
    EXPECT_FALSE(core::StaysInside("relative", "relative\\..\\x"));
    EXPECT_FALSE(core::StaysInside("relative", "C:\\relative\\x"));
    EXPECT_FALSE(core::StaysInside("C:\\stage", "C:stage\\x"));
    EXPECT_FALSE(core::StaysInside("C:\\stage", "\\stage\\x"));
}

} // namespace
