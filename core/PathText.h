// Two text operations on paths: quoting a path for a command line and turning
// forward slashes into backslashes.
#pragma once

#include <string>

namespace core {

// A bare drive (exactly two characters, the second a colon) gets its root
// backslash and no quotes: D: becomes D:\. Any other path comes back in double
// quotes, unchanged inside (so "D:\" ends in a backslash before the quote).
std::string QuotePath(const std::string& path);

// Every forward slash becomes a backslash; nothing else changes.
std::string ToBackslashes(const std::string& text);

} // namespace core
