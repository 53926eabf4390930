// Where a staged target lands once its "." and ".." are resolved, decided on
// the text alone: no system call, no Windows type, so it is easy to test with
// tables and to move below every layer.
#pragma once

#include <optional>
#include <string>

namespace core {

// The path with "." and ".." resolved and repeated separators collapsed;
// both slashes separate. Its start is kept as written: a drive root "X:\", a
// UNC share "\\server\share\" (never climbed above), the current drive's
// root "\", a drive's own current folder "X:", or nothing (relative).
// Nothing when ".." climbs above that start, or when a component could mean
// something else to the file system: a colon (a stream, or a drive in
// mid-path) or a name of dots and blanks with more than one dot, which
// Windows trims to something else (a blank or ". " stays where it is).
std::optional<std::string> ResolvePath(const std::string& path);

// True when the path, resolved, is the folder or lies under it: the same
// start, then the folder's names. Compared case-insensitively name by name,
// so C:\stage2 is not inside C:\stage; a path that starts elsewhere (another
// drive, a share, a relative path against a full one) or does not resolve is
// never inside.
bool StaysInside(const std::string& folder, const std::string& path);

} // namespace core
