// The parts of a Windows program file that a new resource section touches: the
// headers, the section table, the data directories and the checksum. Only a
// program laid out as our linker lays it out is taken: the resource section
// last but for the base relocations, nothing after the last section, no
// signature.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

namespace setupbrand {

struct PeSection {
    std::string name;
    std::uint32_t virtualSize = 0;
    std::uint32_t virtualAddress = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
    std::size_t headerOffset = 0; // where its row of the section table lies in the file
};

struct PeImage {
    Bytes file;
    std::size_t optionalHeader = 0; // file offset of the optional header
    bool pe32Plus = false;
    std::uint32_t sectionAlignment = 0;
    std::uint32_t fileAlignment = 0;
    std::size_t directories = 0; // file offset of the data directories
    std::uint32_t directoryCount = 0;
    std::vector<PeSection> sections;
    std::size_t resourceSection = 0; // index into sections
};

inline constexpr unsigned kDirectoryResource = 2;
inline constexpr unsigned kDirectorySecurity = 4;
inline constexpr unsigned kDirectoryBaseReloc = 5;

// Reads and checks the file's headers. Empty on success, else what is wrong
// (a signed program is refused: it would have to be branded before signing).
std::string ReadPeImage(Bytes file, PeImage& image);

// Address and size of a data directory; 0, 0 when the file has none of that index.
void GetDirectory(const PeImage& image, unsigned index, std::uint32_t& rva, std::uint32_t& size);

// The resource section's bytes as the file holds them.
Bytes ResourceSectionBytes(const PeImage& image);

// The program with its resource section replaced by `resources` (laid out for
// the section's address, which does not change): the base relocations that
// follow move up or down with it, and the headers, the directories and the
// checksum are brought up to date. Every other byte stays as it was.
Bytes ReplaceResourceSection(const PeImage& image, const Bytes& resources);

// The checksum that the loader checks for drivers and that signing tools
// write: 16-bit sums with the carry folded in, the checksum field left out,
// plus the file's length.
std::uint32_t PeChecksum(const Bytes& file, std::size_t checksumOffset);

} // namespace setupbrand
