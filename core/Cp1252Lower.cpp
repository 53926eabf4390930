// The lower-case mapping of Windows code page 1252.
#include "core/LowerCase.h"

#include <array>

namespace core {

namespace {

constexpr std::array<unsigned char, 256> MakeTable()
{
    std::array<unsigned char, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        table[byte] = static_cast<unsigned char>(byte);
    for (int byte = 'A'; byte <= 'Z'; ++byte)
        table[byte] = static_cast<unsigned char>(byte + 0x20);
    // The capitals with a caron or diaeresis that 1252 puts among 0x80-0x9F.
    table[0x8A] = 0x9A; // S caron
    table[0x8C] = 0x9C; // OE
    table[0x8E] = 0x9E; // Z caron
    table[0x9F] = 0xFF; // Y diaeresis
    // Latin-1 capitals, less the multiplication sign at 0xD7.
    for (int byte = 0xC0; byte <= 0xDE; ++byte) {
        if (byte != 0xD7)
            table[byte] = static_cast<unsigned char>(byte + 0x20);
    }
    return table;
}

constexpr std::array<unsigned char, 256> kLower = MakeTable();

} // namespace

unsigned char Cp1252Lower(unsigned char byte)
{
    return kLower[byte];
}

} // namespace core
