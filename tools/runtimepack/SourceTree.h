// The folder a package is made from, listed in the order the package keeps:
// each folder before what it holds, names sorted byte by byte. Links are
// followed (a link to a file packs the file's content); a folder link that
// leads back to a folder on its own path is a loop and stops the walk.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace runtimepack {

struct SourceEntry {
    bool folder = false;
    std::string path; // relative, UTF-8, '/' between names
    std::filesystem::path source;
};

struct SourceTree {
    std::vector<SourceEntry> entries;
    std::string error; // empty when the walk succeeded
};

SourceTree WalkSource(const std::filesystem::path& root);

// UTF-8 text of a path or a name.
std::string Utf8(const std::filesystem::path& path);

} // namespace runtimepack
