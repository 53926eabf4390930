// Where a staged target lands once its "." and ".." are resolved, decided on
// the text alone: no system call, no Windows type, so it is easy to test with
// tables and to move below every layer.
#pragma once

#include <optional>
#include <string>

namespace staging {

// A full path (drive "X:\..." or UNC "\\server\share\...") with "." and ".."
// resolved and repeated separators collapsed; both slashes separate. Nothing
// when the path is not a full one, when ".." climbs above its root, or when a
// component could mean something else to the file system: a colon (a stream,
// or a drive in mid-path) or a name of dots and blanks with more than one
// dot, which Windows trims to something else (a blank or ". " stays put).
std::optional<std::string> ResolveFullPath(const std::string& path);

// True when the path, resolved, is the folder or lies under it. Compared
// case-insensitively on a component boundary, so C:\stage2 is not inside
// C:\stage. A path that does not resolve is never inside.
bool StaysInside(const std::string& folder, const std::string& path);

} // namespace staging
