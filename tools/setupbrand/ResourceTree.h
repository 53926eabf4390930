// A program's resource section as a value: type, name and language to data,
// read from the section's bytes and laid out again for a section at a given
// address. Layout of the written section, in this order: every directory table
// (breadth first), the names, the data entries, the data (each 8-aligned);
// named entries before numbered ones, each kind in ascending order, as the
// loader's binary search needs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "Bytes.h"

namespace setupbrand {

// A resource type or name: a number, or a text.
struct ResourceName {
    bool isNumber = true;
    std::uint16_t number = 0;
    std::u16string text;

    static ResourceName Number(std::uint16_t n) { return ResourceName{true, n, {}}; }
    bool operator<(const ResourceName& other) const
    {
        // Texts sort before numbers, as the directory lists them.
        return std::tie(isNumber, text, number) < std::tie(other.isNumber, other.text, other.number);
    }
    bool operator==(const ResourceName& other) const
    {
        return isNumber == other.isNumber && number == other.number && text == other.text;
    }
};

struct ResourceData {
    Bytes data;
    std::uint32_t codePage = 0;
};

using ResourceLanguages = std::map<std::uint16_t, ResourceData>;
using ResourceNames = std::map<ResourceName, ResourceLanguages>;
using ResourceTree = std::map<ResourceName, ResourceNames>;

// Resource types the branding touches.
inline constexpr std::uint16_t kTypeIcon = 3;
inline constexpr std::uint16_t kTypeBitmap = 2;
inline constexpr std::uint16_t kTypeDialog = 5;
inline constexpr std::uint16_t kTypeString = 6;
inline constexpr std::uint16_t kTypeGroupIcon = 14;
inline constexpr std::uint16_t kTypeVersion = 16;

// Reads the resource directory at the start of `section` (the section's bytes
// as they lie in the file), whose first byte has the address `sectionRva`.
// Every offset, name and data range is checked against the section; a tree
// deeper than three levels, a named language, or more than a sane number of
// entries or bytes is refused. Empty on success, else what is wrong.
std::string ReadResourceTree(const Bytes& section, std::uint32_t sectionRva, ResourceTree& tree);

// The section's bytes for the tree, laid out for a section at `sectionRva`.
Bytes WriteResourceTree(const ResourceTree& tree, std::uint32_t sectionRva);

} // namespace setupbrand
