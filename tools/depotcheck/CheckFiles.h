// What the checker reads of the file system, and nothing more: full paths and
// places, a program's headers, a package file through the package reader, an
// INI file's sections, and the names below a folder. Nothing here writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Locate.h"
#include "PackageCheck.h"
#include "Spelling.h"

namespace depotcheck {

// The full path of a path, or the path as given when the system cannot tell.
std::string FullPathOf(const std::string& path);

// The same place, once "." and ".." are resolved by the staging rule: names
// compared by their keys (core::CompareWindowsPaths).
bool SamePlace(const std::string& a, const std::string& b);

// A path as the file system tells places apart: "." and ".." resolved, and
// each name by its key (core::WindowsPathKey). Empty when it does not resolve.
std::string PlaceKey(const std::string& path);

// The folders a path lies in, nearest first, down to (not including) `root`.
std::vector<std::string> FoldersAbove(const std::string& path, const std::string& root);

// What a program file's headers say of it, read by the package reader: the
// headers alone, never the whole file.
struct FileFacts {
    bool readFailed = false;
    runtimepack::ProgramHeader header;
};
FileFacts ReadFileFacts(const std::string& path);

std::string MachineName(std::uint16_t machine);

// Whether a 32-bit program that did not start failed for want of a 32-bit
// side: a 64-bit system (Windows runs every sound 32-bit program there, Wine
// only with its 32-bit part installed).
bool On64BitSystem();

// One file or folder below a folder, as the walk lists it.
struct FoundEntry {
    std::string path; // from the folder walked
    bool folder = false;
    std::int64_t size = 0; // of a file
};

// Every file and folder below a folder, by its path from there (`separator`
// between names): listed, never opened, so a device name is seen as a name.
// A link or junction to a folder is listed, not entered; a folder that cannot
// be listed is passed over, as the run's walk passes over it; and once
// kMaxListed entries are listed no folder is entered, so a tree without end
// ends the walk.
inline constexpr std::size_t kMaxListed = 1000000;
void ListBelow(const std::string& folder, char separator, const std::function<void(const FoundEntry&)>& each);

// Every section of an INI file with its keys' names, as the profile reader
// lists them.
std::vector<IniSection> ReadSections(const std::string& file);

// The package reader over a file opened here: list its entries (`each`), or
// read it whole when `each` is null (on this thread: a check has time, and
// needs no thread pool).
runtimepack::PackageInfo ReadPackage(const std::string& path,
                                     const std::function<void(const runtimepack::Entry&)>* each);

} // namespace depotcheck
