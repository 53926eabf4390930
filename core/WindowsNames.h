// The names Windows gives one file: two names a case-sensitive share tells
// apart can still be one file on Windows (case twins, trailing dots and
// blanks), and some names are devices, not files. The checker, the packer and
// the run ask these rules by name alone, never by opening anything.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// The bytes of a name's key (WindowsNameKey below), one at a time, made
// without allocating (the runtime package's stub has no allocating type): the
// key and the comparison are both made of it, so they cannot differ.
class WindowsNameKeyBytes {
public:
    explicit WindowsNameKeyBytes(std::string_view name);
    bool Next(char& c)
    {
        if (m_pos == m_length && !Fill())
            return false;
        c = m_buffer[m_pos++];
        return true;
    }

private:
    bool Fill();

    std::string_view m_rest;
    char m_buffer[4] = {};
    std::size_t m_length = 0;
    std::size_t m_pos = 0;
};

// The key by which Windows compares one name (a path component), as UTF-8:
// trailing dots and blanks dropped, then each UTF-16 unit upper-cased by its
// simple mapping, as NTFS compares names. There is no case folding: the Kelvin
// sign (U+212A) and "k" keep different keys, and the sharp s stays itself. Two
// names Windows would treat as one file have equal keys. Bytes that are not
// well-formed UTF-8 are kept as they are.
inline std::string WindowsNameKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    WindowsNameKeyBytes bytes(name);
    char c = 0;
    while (bytes.Next(c))
        key += c;
    return key;
}

// Orders two names by their keys without building them (nothing is
// allocated): 0 exactly when WindowsNameKey(a) == WindowsNameKey(b), and
// otherwise the order of the two keys' bytes.
int CompareWindowsNames(std::string_view a, std::string_view b);

// Splits a path into its names at `separator`, one at a time.
class PathNames {
public:
    PathNames(std::string_view path, char separator) : m_path(path), m_separator(separator) {}
    bool Next(std::string_view& name);
    // The path up to the end of the name last handed out.
    std::string_view Head() const { return std::string_view(m_path.data(), m_end); }

private:
    std::string_view m_path;
    char m_separator;
    std::size_t m_start = 0;
    std::size_t m_end = 0;
};

// Orders two paths name by name by the names' keys (CompareWindowsNames): 0
// exactly when Windows takes them for one place.
int CompareWindowsPaths(std::string_view a, std::string_view b, char separator);

// The key of a path: each name's WindowsNameKey, `separator` between them.
// Equal exactly when CompareWindowsPaths gives 0.
inline std::string WindowsPathKey(std::string_view path, char separator)
{
    std::string key;
    key.reserve(path.size());
    PathNames names(path, separator);
    std::string_view name;
    for (bool first = true; names.Next(name); first = false) {
        if (!first)
            key += separator;
        key += WindowsNameKey(name);
    }
    return key;
}

// True for a name Windows takes as a device rather than a file: CON, PRN, AUX,
// NUL, COM0-COM9, LPT0-LPT9, COM and LPT with a superscript one, two or three,
// CONIN$ and CONOUT$, in any case, with any extension, trailing dots or blanks.
bool IsReservedDeviceName(std::string_view name);

// The length of the well-formed UTF-8 sequence at the start of text (as
// IsWellFormedUtf8 takes it), or 0 when the first bytes form none.
std::size_t WellFormedLength(std::string_view text);

// True for a name that Windows cannot open by that name, by design: one that
// ends in a dot or a blank (Windows drops them, and reaches another name or
// none), or holds a character Windows refuses in names (a control character,
// < > : " / \ | ? *). A share or a Linux disk can hold such names. "." and
// ".." are not such names.
bool IsNameWindowsCannotOpen(std::string_view name);

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing past
// U+10FFFF, no cut sequence.
bool IsWellFormedUtf8(std::string_view text);

} // namespace core
