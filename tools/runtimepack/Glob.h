// The packer's --exclude patterns, matched in time linear in the path: no
// pattern, however many stars it holds, makes a long name costly.
//
// A pattern is names between '/'. A pattern without '/' is matched against
// every entry's own name, at any depth; one with '/' against the whole path
// from the tree's root ("./" in front is dropped). Within a name, '*' matches
// any run of characters and '?' one, [abc], [a-z] and [!a] one character of
// a set (an unclosed '[' stands for itself); "**" there is a '*'. A whole
// name "**" matches any number of names, none included: "**/x" is x at any
// depth, "lib/**/x" is x anywhere below lib (lib/x too), "lib/**" is lib and
// everything in it. A pattern that ends in '/' matches folders only: "lib/"
// is the folder lib, and "**/" every folder.
#pragma once

#include <string_view>

namespace runtimepack {

// One name against one part of a pattern.
bool MatchesName(std::string_view pattern, std::string_view name);

// An exclude pattern against a path inside the tree ('/' between names);
// folder says whether the path is a folder.
bool MatchesExclude(std::string_view pattern, std::string_view path, bool folder);

} // namespace runtimepack
