// The folders of a path, level by level, and the rule that decides whether an
// elevated run may go through one of them: a folder a user made into a link
// or junction must not lead the run to a place the path does not name.
#pragma once

#include <string>
#include <vector>

namespace core {

// A full path as its root and the names of the levels below it.
struct PathLevels {
    std::string root;               // "C:\", "\\server\share\", "\\?\C:\", "\\?\UNC\server\share\"; empty: no full path
    std::vector<std::string> names; // each level below the root, in order; doubled backslashes name no level
};

// Splits a full path (backslashes); a relative or drive-relative path, or a
// share path without its share name, gives an empty root.
PathLevels SplitLevels(const std::string& fullPath);

// What the system shows of one level, opened through the level above it
// without following a link there.
struct FolderLevel {
    std::string parentReached;  // where the level above it really is (its final path)
    std::string name;           // the level's name in the path
    std::string reached;        // its final path (a link's: where it leads); empty when the system cannot tell
    bool reparsePoint = false;  // a link, junction or mount point
    bool ownedBySystem = false; // owned by Administrators or SYSTEM
};

// Whether the run may go on through the level. A reparse point when
// Administrators or SYSTEM own it: the profile's compatibility junctions are
// the system's own, and a user cannot change where they lead. Any other reparse
// point, and any plain level, must be where its parent is, plus its name: a
// volume mounted in a folder leads nowhere else (nor does a mount that Wine
// shows as a reparse point), while a junction leads away from where it stands,
// and so does a link that shows as a plain folder (Linux links under Wine).
// The one other answer is a plain folder that a second drive letter names: its
// final path is that drive's root, which may not be its parent's drive.
bool MayFollowLevel(const FolderLevel& level);

// Whether two full paths name the same place, name by name as Windows compares
// them; a trailing backslash makes no difference.
bool SamePlace(const std::string& a, const std::string& b);

} // namespace core
