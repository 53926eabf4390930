// Lower case for option matching: ASCII capitals only, every other byte kept.
// Built into the native tests and into the Windows unit tests, so both builds
// are held to the same table.
#include <gtest/gtest.h>

#include <string>

#include "core/LowerCase.h"
#include "core/Utf8.h"

namespace {

TEST(LowerCase, LowersAsciiCapitalsAndKeepsUtf8Whole)
{
    const struct {
        std::string text, lower;
    } cases[] = {
        {"-TEMPLOCATION -Wait", "-templocation -wait"},
        {"@[`{ 0-9", "@[`{ 0-9"},
        // Capitals outside ASCII stay: their bytes are parts of sequences.
        {"C:\\\xC3\x84RGER", "c:\\\xC3\x84rger"}, // Ä
        {"\xC5\x81OGS\\RADOS\xC5\x81"
         "AW",
         "\xC5\x81ogs\\rados\xC5\x81"
         "aw"},                                                     // Ł
        {"\xD0\x94.TXT \xCE\xA9.TXT", "\xD0\x94.txt \xCE\xA9.txt"}, // Д, Ω
        {"\xE6\x97\xA5\xE6\x9C\xAC-X \xF0\x9F\x98\x80Z", "\xE6\x97\xA5\xE6\x9C\xAC-x \xF0\x9F\x98\x80z"},
        // Bytes that start no valid sequence are kept as well.
        {"\x80\xC0\xFF-Q", "\x80\xC0\xFF-q"},
        {std::string("-A\0-B", 4), std::string("-a\0-b", 4)},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string lower = core::LowerCopy(c.text);
        EXPECT_EQ(lower, c.lower) << c.text;
        EXPECT_EQ(lower.size(), c.text.size());
    }
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const char expected = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : c;
        EXPECT_EQ(core::LowerCopy(std::string(1, c)), std::string(1, expected)) << byte;
    }
}

TEST(Utf8, CountsUtf16Units)
{
    const struct {
        std::string text;
        std::size_t units;
    } cases[] = {
        {"", 0},
        {"C:\\a.txt", 8},
        {"\xC5\x81", 1},                 // Ł: two bytes, one unit
        {"\xE6\x97\xA5\xE6\x9C\xAC", 2}, // 日本: three bytes each
        {"\xF0\x9F\x98\x80", 2},         // beyond U+FFFF: a surrogate pair
        {"a\xCE\xA9"
         "b",
         3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::Utf16Length(c.text), c.units) << c.text;
}

} // namespace
