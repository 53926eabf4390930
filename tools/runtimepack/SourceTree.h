// The folder a package is made from, listed in the order the package keeps:
// each folder before what it holds, names sorted byte by byte. Links are
// followed (a link to a file packs the file's content); a folder link that
// leads back to a folder on its own path is a loop and stops the walk.
// Entries that an exclude pattern matches are left out before they are
// looked at (a dangling link among them too), a folder with all it holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace runtimepack {

struct SourceEntry {
    bool folder = false;
    std::string path; // relative, UTF-8, '/' between names
    std::filesystem::path source;
    std::uint64_t size = 0; // files only, as the walk found it
};

struct SourceTree {
    std::vector<SourceEntry> entries;
    std::string error; // empty when the walk succeeded
    std::uint64_t totalSize = 0;
    // Left out by the exclude patterns: files, and folders, each with all a
    // left-out folder holds (links to files count as files).
    std::uint64_t excludedFiles = 0;
    std::uint64_t excludedFolders = 0;
    std::vector<std::uint64_t> excludeMatches; // per --exclude pattern: the entries it matched (Glob.h)
};

SourceTree WalkSource(const std::filesystem::path& root, const std::vector<std::string>& excludes = {});

// UTF-8 text of a path or a name.
std::string Utf8(const std::filesystem::path& path);

} // namespace runtimepack
