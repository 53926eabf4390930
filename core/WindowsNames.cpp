#include "core/WindowsNames.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "core/UpcaseTable.h"

namespace core {

namespace {

constexpr bool IsDotOrBlank(char c)
{
    return c == '.' || c == ' ';
}

// The first `count` bytes of a view, or all of it, without
// string_view::substr, whose range check would bring the C++ library's
// exception machinery into the runtime package's stub.
std::string_view Head(std::string_view text, std::size_t count)
{
    return std::string_view(text.data(), count < text.size() ? count : text.size());
}

std::string_view DropTrailingDotsAndBlanks(std::string_view name)
{
    while (!name.empty() && IsDotOrBlank(name.back()))
        name.remove_suffix(1);
    return name;
}

// The length of the well-formed UTF-8 sequence at the start of text and its
// code point, or 0 when the first bytes form none.
std::size_t DecodeOne(std::string_view text, std::uint32_t& code)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    if (text.empty())
        return 0;
    const unsigned lead = byte(0);
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!continuation(i))
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

std::size_t EncodeUtf8(char* out, std::uint32_t code)
{
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
}

std::uint16_t SimpleUpper(std::uint16_t unit)
{
    // Binary search for the last run that starts at or before the unit.
    std::size_t low = 0, high = std::size(kUpcaseRuns);
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (kUpcaseRuns[mid].first <= unit)
            low = mid + 1;
        else
            high = mid;
    }
    if (low == 0)
        return unit;
    const UpcaseRun& run = kUpcaseRuns[low - 1];
    if (unit > run.last || (unit - run.first) % run.stride != 0)
        return unit;
    return static_cast<std::uint16_t>(unit + run.delta);
}

constexpr char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsAsciiUpper(std::string_view text, std::string_view upper)
{
    if (text.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (AsciiUpper(text[i]) != upper[i])
            return false;
    }
    return true;
}

} // namespace

WindowsNameKeyBytes::WindowsNameKeyBytes(std::string_view name) : m_rest(DropTrailingDotsAndBlanks(name)) {}

bool WindowsNameKeyBytes::Fill()
{
    if (m_rest.empty())
        return false;
    m_pos = 0;
    std::uint32_t code = 0;
    const std::size_t length = DecodeOne(m_rest, code);
    if (length == 0) {
        // Not well-formed: the byte as it is.
        m_buffer[0] = m_rest.front();
        m_length = 1;
        m_rest.remove_prefix(1);
        return true;
    }
    if (code <= 0xFFFF) {
        m_length = EncodeUtf8(m_buffer, SimpleUpper(static_cast<std::uint16_t>(code)));
    } else {
        // A surrogate pair: no unit of it has a mapping.
        for (std::size_t i = 0; i < length; ++i)
            m_buffer[i] = m_rest[i];
        m_length = length;
    }
    m_rest.remove_prefix(length);
    return true;
}

int CompareWindowsNames(std::string_view a, std::string_view b)
{
    WindowsNameKeyBytes left(a), right(b);
    while (true) {
        char x = 0, y = 0;
        const bool more = left.Next(x);
        if (more != right.Next(y))
            return more ? 1 : -1;
        if (!more)
            return 0;
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
}

bool PathNames::Next(std::string_view& name)
{
    if (m_start > m_path.size())
        return false;
    std::size_t end = m_start;
    while (end < m_path.size() && m_path[end] != m_separator)
        ++end;
    name = std::string_view(m_path.data() + m_start, end - m_start);
    m_end = end;
    m_start = end + 1;
    return true;
}

int CompareWindowsPaths(std::string_view a, std::string_view b, char separator)
{
    PathNames left(a, separator), right(b, separator);
    std::string_view x, y;
    while (true) {
        const bool more = left.Next(x);
        if (more != right.Next(y))
            return more ? 1 : -1;
        if (!more)
            return 0;
        if (const int order = CompareWindowsNames(x, y); order != 0)
            return order;
    }
}

bool IsReservedDeviceName(std::string_view name)
{
    // Windows looks at the part before the first dot (or a stream's colon),
    // without trailing dots and blanks: "nul.txt", "Con .log" and "AUX..."
    // are devices as much as "NUL" is.
    name = DropTrailingDotsAndBlanks(name);
    const std::size_t end = name.find_first_of(".:");
    std::string_view base = Head(name, end);
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (EqualsAsciiUpper(base, device))
            return true;
    }
    // COM and LPT with a digit, or a superscript one, two or three (U+00B9,
    // U+00B2, U+00B3, two bytes each in UTF-8).
    if (base.size() < 4)
        return false;
    const std::string_view stem = Head(base, 3);
    if (!EqualsAsciiUpper(stem, "COM") && !EqualsAsciiUpper(stem, "LPT"))
        return false;
    const std::string_view number(base.data() + 3, base.size() - 3);
    if (number.size() == 1)
        return number[0] >= '0' && number[0] <= '9';
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

std::size_t WellFormedLength(std::string_view text)
{
    std::uint32_t code = 0;
    return DecodeOne(text, code);
}

bool IsNameWindowsCannotOpen(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    if (name.back() == '.' || name.back() == ' ')
        return true;
    for (const char c : name) {
        if ((c >= 1 && c <= 31) || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
            return true;
    }
    return false;
}

bool IsWellFormedUtf8(std::string_view text)
{
    while (!text.empty()) {
        std::uint32_t code = 0;
        const std::size_t length = DecodeOne(text, code);
        if (length == 0)
            return false;
        text.remove_prefix(length);
    }
    return true;
}

} // namespace core
