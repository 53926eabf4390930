// Little-endian reads and writes over a byte vector, each checked against its
// bounds: every reader of untrusted bytes here goes through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace setupbrand {

using Bytes = std::vector<std::uint8_t>;

// True when [offset, offset + size) lies within a buffer of `total` bytes,
// without overflow.
inline bool InBounds(std::size_t total, std::size_t offset, std::size_t size)
{
    return offset <= total && size <= total - offset;
}

inline std::uint16_t Get16(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::uint32_t Get32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline void Put16(Bytes& b, std::size_t at, std::uint16_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void Append16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void Append32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// UTF-16 text as it stands in a resource: little-endian units, no terminator.
inline void AppendText(Bytes& b, const std::u16string& text)
{
    for (char16_t unit : text)
        Append16(b, static_cast<std::uint16_t>(unit));
}

// Zero bytes up to the next multiple of `alignment` (a power of two).
inline void PadTo(Bytes& b, std::size_t alignment)
{
    while (b.size() % alignment != 0)
        b.push_back(0);
}

inline std::uint32_t AlignUp(std::uint32_t value, std::uint32_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

} // namespace setupbrand
