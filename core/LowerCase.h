// Lower case of narrow text by the ANSI code page, byte for byte: the length
// never changes.
#pragma once

#include <string>

namespace core {

// Lower-cases the text in place. The Windows build asks the system
// (CharLowerBuffA, the running code page); the native build uses the table of
// code page 1252 (Cp1252Lower), which a test under Wine holds equal to the system.
void LowerInPlace(std::string& text);

inline std::string LowerCopy(std::string text)
{
    LowerInPlace(text);
    return text;
}

// The lower case of one byte in Windows code page 1252; a byte without a
// lower-case form stands for itself.
unsigned char Cp1252Lower(unsigned char byte);

} // namespace core
