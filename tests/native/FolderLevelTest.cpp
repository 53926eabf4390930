// A path's levels, and whether an elevated run may go through a level: tables
// of what the system shows of each, and the answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FolderLevel.h"

namespace {

TEST(FolderLevel, SplitsARootAndItsLevels)
{
    const struct {
        std::string path;
        std::string root;
        std::vector<std::string> names;
    } cases[] = {
        {"C:\\Users\\u\\AppData", "C:\\", {"Users", "u", "AppData"}},
        {"c:\\", "c:\\", {}},
        {"Y:\\logs\\\\deep\\", "Y:\\", {"logs", "deep"}}, // doubled and trailing backslashes name no level
        {"\\\\server\\share\\logs", "\\\\server\\share\\", {"logs"}},
        {"\\\\server\\share", "\\\\server\\share\\", {}},
        {"\\\\?\\C:\\x", "\\\\?\\C:\\", {"x"}},
        {"\\\\?\\UNC\\server\\share\\x\\y", "\\\\?\\UNC\\server\\share\\", {"x", "y"}},
        // No full path: nothing to walk.
        {"logs\\run", "", {}},
        {"C:logs", "", {}},
        {"\\logs", "", {}},
        {"\\\\server", "", {}},
        {"\\\\server\\\\x", "", {}},
        {"", "", {}},
    };
    for (const auto& c : cases) {
        const core::PathLevels levels = core::SplitLevels(c.path);
        EXPECT_EQ(levels.root, c.root) << c.path;
        EXPECT_EQ(levels.names, c.names) << c.path;
    }
}

TEST(FolderLevel, ALevelIsFollowedOnlyWhereItIsItsParentsPlusItsName)
{
    const struct {
        const char* what;
        core::FolderLevel level;
        bool follow;
    } cases[] = {
        {"plain folder", {"C:\\Users\\u", "AppData", "C:\\Users\\u\\AppData", false, false}, true},
        {"below a drive root", {"C:\\", "Users", "C:\\Users", false, false}, true},
        {"case and a trailing dot as Windows compares",
         {"C:\\Users\\u", "appdata.", "C:\\Users\\u\\AppData", false, false},
         true},
        {"on a mapped drive's share",
         {"\\\\server\\share\\logs", "run", "\\\\server\\share\\logs\\run", false, false},
         true},
        {"a subst drive's folder", {"C:\\data", "logs", "C:\\data\\logs", false, false}, true},
        // Wine shows a Linux link as a plain folder that is somewhere else.
        {"link shown as a folder", {"C:\\Users\\u\\AppData\\Local", "Vorn", "C:\\elsewhere", false, false}, false},
        {"link to a sibling", {"C:\\Users\\u", "AppData", "C:\\Users\\u\\Other", false, false}, false},
        {"link one level down", {"C:\\a", "b", "C:\\a\\b\\c", false, false}, false},
        {"link to the drive's own root", {"Z:\\tmp\\x", "logs", "Z:\\", false, false}, false},
        {"final path unknown", {"C:\\a", "b", "", false, false}, false},
        {"parent unknown", {"", "b", "C:\\a\\b", false, false}, false},
        // A folder that a second drive letter names: Wine calls it by that letter.
        {"second drive letter", {"Z:\\tmp\\x", "logs", "Y:\\", false, false}, true},
        // Junctions and links: the owner decides where they lead away.
        {"user's junction", {"C:\\Users\\u\\AppData", "Local", "D:\\elsewhere", true, false}, false},
        {"user's junction to a drive root", {"C:\\Users\\u\\AppData", "Local", "D:\\", true, false}, false},
        {"system's junction", {"C:\\Users\\u", "Application Data", "C:\\Users\\u\\AppData\\Roaming", true, true}, true},
        {"system's junction, target unknown", {"C:\\Users\\u", "Application Data", "", true, true}, false},
        // A volume mounted in a folder (and a mount Wine shows so) leads to
        // where it stands, whoever owns the folder.
        {"volume mounted in a folder", {"C:\\data", "logs", "C:\\data\\logs", true, false}, true},
        {"mount, parent unknown", {"", "logs", "C:\\data\\logs", true, false}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::MayFollowLevel(c.level), c.follow) << c.what;
}

} // namespace
