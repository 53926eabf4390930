// Lower case of UTF-8 text for matching option names, which are ASCII: only
// the 26 capitals A-Z change, byte for byte, so the length never changes and no
// byte of a multi-byte sequence (all of them 0x80 and above) is touched. The
// same code in every build: the native and the Windows program agree.
#pragma once

#include <string>

namespace core {

// Lower-cases the ASCII capitals of the text in place.
void LowerInPlace(std::string& text);

inline std::string LowerCopy(std::string text)
{
    LowerInPlace(text);
    return text;
}

} // namespace core
