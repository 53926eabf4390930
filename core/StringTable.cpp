/*
 * Decodes a block of counted UTF-16 strings in one pass, checking each count against the bytes
 * left before reading.
 */
#include "core/StringTable.h"

namespace core {

bool ReadStringBlock(const std::uint8_t* bytes, std::size_t size, StringBlock& entries)
{
    entries.fill(std::u16string());
    const auto unit = [bytes](std::size_t at) { return static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8)); };
    std::size_t at = 0;
    for (std::u16string& entry : entries) {
        if (at >= size)
            break;
        if (size - at < 2)
            return false;
        const std::size_t length = unit(at);
        at += 2;
        // Halving the bytes left avoids overflow: 5 bytes hold 2 units, so a count of 3 fails.
        if ((size - at) / 2 < length)
            return false;
        entry.resize(length);
        for (char16_t& c : entry) {
            c = unit(at);
            at += 2;
        }
    }
    return true;
}

} // namespace core
