// A block of a program's string table, as its resources hold it: 16 entries,
// each a count of UTF-16 units and that many units, little-endian. Entry n of
// the table is entry n % 16 of block n / 16 + 1. The program reads its own
// texts this way (no window manager needed), and setupbrand reads and writes
// the blocks it brands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace core {

inline constexpr unsigned kStringsPerBlock = 16;

using StringBlock = std::array<std::u16string, kStringsPerBlock>;

// The entries of a block of `size` bytes; a block that ends before its 16th
// entry leaves the rest empty. False when an entry runs past the end.
bool ReadStringBlock(const std::uint8_t* bytes, std::size_t size, StringBlock& entries);

} // namespace core
