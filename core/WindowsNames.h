// The names Windows gives one file: two names a case-sensitive share tells
// apart can still be one file on Windows (case twins, trailing dots and
// blanks), and some names are devices, not files. The checker, the packer and
// the run ask these rules by name alone, never by opening anything.
#pragma once

#include <string>
#include <string_view>

namespace core {

// The key by which Windows compares one name (a path component), as UTF-8:
// trailing dots and blanks dropped, then each UTF-16 unit upper-cased by its
// simple mapping, as NTFS compares names. There is no case folding: the Kelvin
// sign (U+212A) and "k" keep different keys, and the sharp s stays itself. Two
// names Windows would treat as one file have equal keys. Bytes that are not
// well-formed UTF-8 are kept as they are.
std::string WindowsNameKey(std::string_view name);

// True for a name Windows takes as a device rather than a file: CON, PRN, AUX,
// NUL, COM0-COM9, LPT0-LPT9, COM and LPT with a superscript one, two or three,
// CONIN$ and CONOUT$, in any case, with any extension, trailing dots or blanks.
bool IsReservedDeviceName(std::string_view name);

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing past
// U+10FFFF, no cut sequence.
bool IsWellFormedUtf8(std::string_view text);

} // namespace core
