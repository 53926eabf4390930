/*
 * Cuts full paths into a root and names, and judges from a level's final path whether it lies
 * where its path says. SplitLevels relies on RootLength, where zero means the path is not full;
 * MayFollowLevel relies on SamePlace, which compares name by name. Both split at backslashes
 * through Names, so a doubled or trailing backslash adds no name. Nothing here asks the system:
 * the facts come in with the FolderLevel.
 */
#include "core/FolderLevel.h"

#include <cstddef>
#include <string_view>

#include "core/WindowsNames.h"

namespace core {

namespace {

bool IsDriveLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "X:\" at `at`: the length of the drive root, else 0.
std::size_t DriveRootAt(const std::string& path, std::size_t at)
{
    // The result counts from the start of the path, prefix included: "\\?\C:\" with `at` 4 gives
    // 7.
    if (path.size() >= at + 3 && IsDriveLetter(path[at]) && path[at + 1] == ':' && path[at + 2] == '\\')
        return at + 3;
    return 0;
}

// The end of "server\share\" from `at`, else 0.
std::size_t ShareRootAt(const std::string& path, std::size_t at)
{
    const std::size_t server = path.find('\\', at);
    if (server == std::string::npos || server == at)
        return 0;
    const std::size_t share = path.find('\\', server + 1);
    const std::size_t end = share == std::string::npos ? path.size() : share;
    // An empty share name is no root. "\\srv\data" read from 2 has its backslash at 5 and gives
    // 10, the whole text; "\\srv\" gives 0.
    if (end == server + 1)
        return 0;
    return share == std::string::npos ? path.size() : share + 1;
}

// The longer prefixes go first, since each also matches a shorter one: "\\?\C:\" tested as a plain
// share would pass for server "?" with share "C:".
std::size_t RootLength(const std::string& path)
{
    if (const std::size_t drive = DriveRootAt(path, 0))
        return drive;
    if (path.compare(0, 8, "\\\\?\\UNC\\") == 0)
        return ShareRootAt(path, 8);
    if (path.compare(0, 4, "\\\\?\\") == 0 || path.compare(0, 4, "\\\\.\\") == 0)
        return DriveRootAt(path, 4);
    if (path.size() > 2 && path[0] == '\\' && path[1] == '\\')
        return ShareRootAt(path, 2);
    return 0;
}

// The names of a path, the root counted as one: "C:\a\b" is "C:", "a", "b".
std::vector<std::string_view> Names(const std::string& path)
{
    // The names are views into `path`, which must outlive them.
    std::vector<std::string_view> names;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t end = path.find('\\', at);
        if (end == std::string::npos)
            end = path.size();
        if (end > at)
            names.push_back(std::string_view(path).substr(at, end - at));
        at = end + 1;
    }
    return names;
}

std::string Joined(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '\\')
        return folder + name;
    return folder + "\\" + name;
}

} // namespace

PathLevels SplitLevels(const std::string& fullPath)
{
    PathLevels levels;
    const std::size_t root = RootLength(fullPath);
    if (root == 0)
        return levels;
    levels.root = fullPath.substr(0, root);
    if (levels.root.back() != '\\')
        levels.root += '\\';
    const std::string below = fullPath.substr(root);
    for (const std::string_view name : Names(below))
        levels.names.emplace_back(name);
    return levels;
}

bool SamePlace(const std::string& a, const std::string& b)
{
    // A share is one place whichever way its root is written.
    const bool shareA = a.size() > 1 && a[0] == '\\' && a[1] == '\\';
    const bool shareB = b.size() > 1 && b[0] == '\\' && b[1] == '\\';
    // Names drops leading backslashes, so without this "\\srv\data" would equal the relative
    // "srv\data".
    if (shareA != shareB)
        return false;
    const auto namesA = Names(a);
    const auto namesB = Names(b);
    if (namesA.size() != namesB.size())
        return false;
    for (std::size_t i = 0; i < namesA.size(); ++i) {
        if (CompareWindowsNames(namesA[i], namesB[i]) != 0)
            return false;
    }
    return true;
}

bool MayFollowLevel(const FolderLevel& level)
{
    if (level.reached.empty())
        return false; // what cannot be told is not trusted
    // Ownership alone settles this case, so it comes before the parent's path is needed.
    if (level.reparsePoint && level.ownedBySystem)
        return true;
    if (level.parentReached.empty())
        return false;
    if (SamePlace(level.reached, Joined(level.parentReached, level.name)))
        return true;
    if (level.reparsePoint)
        return false;
    // Wine names a folder that a drive letter also names by that letter.
    const std::size_t root = DriveRootAt(level.reached, 0);
    // `reached` must be a bare root on another letter than the parent's: "D:\" below "C:\mnt"
    // passes, "D:\sub" does not.
    return root != 0 && root == level.reached.size() && DriveRootAt(level.parentReached, 0) != 0 &&
           CompareWindowsNames(level.reached.substr(0, 1), level.parentReached.substr(0, 1)) != 0;
}

} // namespace core
