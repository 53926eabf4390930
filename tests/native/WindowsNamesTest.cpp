// The names Windows merges, the names it takes as devices, and strict UTF-8:
// tables of names, each with what Windows makes of it.
#include <gtest/gtest.h>

#include <string>

#include "core/WindowsNames.h"

namespace {

TEST(WindowsNames, KeyMergesWhatWindowsMerges)
{
    const struct {
        std::string a, b;
        bool same;
    } cases[] = {
        {"README.txt", "Readme.TXT", true},
        {"notes", "notes.", true},
        {"space ", "space", true},
        {"mixed. .. ", "MIXED", true},
        {".hidden", ".HIDDEN", true},
        {"a.b", "ab", false},
        {" lead", "lead", false},                        // only trailing blanks go
        {"\xCE\xA9.cfg", "\xCF\x89.cfg", true},          // Ω and ω
        {"\xC3\x84rger", "\xC3\xA4RGER", true},          // Ä and ä
        {"\xD0\x94\xD0\xB0", "\xD0\xB4\xD0\x90", true},  // Да and дА
        {"\xC4\xB1", "I", true},                         // dotless ı upper-cases to I
        {"\xC5\xBF", "S", true},                         // long s upper-cases to S
        {"\xE2\x84\xAA", "k", false},                    // the Kelvin sign is not k
        {"\xE2\x84\xAA", "K", false},                    // nor K: no folding
        {"\xC3\x9F", "SS", false},                       // ß stays ß
        {"\xC3\x9F", "\xE1\xBA\x9E", false},             // nor becomes ẞ
        {"\xE1\xBE\x80", "\xE1\xBE\x88", true},          // ᾀ and ᾈ: the simple mapping
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false}, // Deseret beyond the BMP: units unmapped
        {"\xEF\xBD\x81", "\xEF\xBC\xA1", true},          // fullwidth a and A
        {"\xEF\xBC\xA1", "A", false},                    // fullwidth A is not A
        {"caf\xE9", "CAF\xE9", true},                    // a stray byte is kept, the rest upper-cased
        {"caf\xE9", "caf\xC9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::WindowsNameKey(c.a) == core::WindowsNameKey(c.b), c.same) << c.a << " / " << c.b;
    }
    EXPECT_EQ(core::WindowsNameKey("Lib/a.Txt. "), "LIB/A.TXT");
    EXPECT_EQ(core::WindowsNameKey("\xCF\x89"), "\xCE\xA9");
    EXPECT_EQ(core::WindowsNameKey("\xC3\x9F"), "\xC3\x9F");
    EXPECT_EQ(core::WindowsNameKey("..."), "");
    EXPECT_EQ(core::WindowsNameKey(""), "");
}

TEST(WindowsNames, EveryAsciiLetterAndNothingElseOfAsciiChanges)
{
    for (int c = 1; c < 128; ++c) {
        if (c == '.' || c == ' ')
            continue;
        const std::string name(1, static_cast<char>(c));
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c);
        EXPECT_EQ(core::WindowsNameKey(name), std::string(1, upper)) << c;
    }
}

TEST(WindowsNames, ReservedDeviceNames)
{
    const struct {
        std::string name;
        bool reserved;
    } cases[] = {
        {"CON", true},
        {"con", true},
        {"Aux.txt", true},
        {"aux.tar.gz", true},
        {"nul", true},
        {"NUL.", true},
        {"nul .txt", true},
        {"PRN  ", true},
        {"com1.log", true},
        {"COM0", true},
        {"lpt9.x", true},
        {"LPT0", true},
        {"COM\xC2\xB9", true},
        {"lpt\xC2\xB2.txt", true},
        {"Com\xC2\xB3", true},
        {"CONIN$", true},
        {"conout$.txt", true},
        {"con:stream", true},
        {"COM10", false},
        {"COM\xC2\xB4", false},
        {"COM\xE2\x81\xB4", false}, // ´ and superscript four
        {"CONIN", false},
        {"CONSOLE", false},
        {"aux_txt", false},
        {"xnul", false},
        {"com", false},
        {"LPT", false},
        {".con", false},
        {"AUX-1.txt", false},
        {"", false},
        {"COMA", false},
        {"\xEF\xBC\xA3ON", false}, // fullwidth C
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::IsReservedDeviceName(c.name), c.reserved) << c.name;
}

TEST(WindowsNames, NamesWindowsCannotOpen)
{
    const struct {
        std::string name;
        bool cannot;
    } cases[] = {
        {"trail ", true},    {"dot.", true},        {"dots...", true},  {" ", true},      {"tab\tname", true},
        {"a:b", true},       {"q?", true},          {"pipe|x", true},   {"lt<", true},    {"quote\"d", true},
        {"star*", true},     {"back\\slash", true}, {".", false},       {"..", false},    {"", false},
        {"fine.txt", false}, {".hidden", false},    {"a b.txt", false}, {" lead", false}, {"Produkt-\xC4\x81", false},
        {"a..b", false},     {"nul.txt", false}, // a device, which opens, though not as a file
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::IsNameWindowsCannotOpen(c.name), c.cannot) << c.name;
}

TEST(WindowsNames, StrictUtf8)
{
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", true}, // ä € 😀
        {"\xF4\x8F\xBF\xBF", true},                     // U+10FFFF
        {"\xEF\xBF\xBF", true},                         // U+FFFF
        {"caf\xE9", false},                             // Latin-1
        {"\xC0\xAF", false},                            // overlong /
        {"\xE0\x80\xAF", false},                        // overlong /
        {"\xF0\x80\x80\xAF", false},                    // overlong /
        {"\xC1\xBF", false},                            // overlong
        {"\xED\xA0\x80", false},                        // encoded surrogate D800
        {"\xED\xBF\xBF", false},                        // encoded surrogate DFFF
        {"\xF4\x90\x80\x80", false},                    // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", false},                // five bytes
        {"\xE2\x82", false},                            // cut
        {"\x80", false},                                // lone continuation
        {"a\xFF", false},
        {std::string("a\0b", 3), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::IsWellFormedUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

} // namespace
