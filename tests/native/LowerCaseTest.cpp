// Lower case by the ANSI code page (in the native build, the table of 1252).
#include <gtest/gtest.h>

#include <string>

#include "core/LowerCase.h"

namespace {

TEST(Cp1252Lower, MapsTheCapitalsOfTheCodePage)
{
    const struct {
        unsigned char upper, lower;
    } pairs[] = {
        {'A', 'a'},   {'Z', 'z'},   {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E},
        {0x9F, 0xFF}, {0xC0, 0xE0}, {0xD6, 0xF6}, {0xD8, 0xF8}, {0xDE, 0xFE},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(core::Cp1252Lower(p.upper), p.lower) << int(p.upper);

    // Everything else stands for itself: lower case, digits, signs, the
    // multiplication sign, sharp s, the bytes 1252 leaves undefined.
    const int unchanged[] = {'a',  'z',  '@',  '[',  '`',  '{',  '0',  '-',  '\0',
                             0x81, 0x8D, 0x9A, 0xB5, 0xD7, 0xDF, 0xE0, 0xF7, 0xFF};
    for (const int same : unchanged) {
        EXPECT_EQ(core::Cp1252Lower(static_cast<unsigned char>(same)), same) << same;
    }
}

TEST(Cp1252Lower, IsAMappingOntoLowerCaseThatNeverMovesALowerCaseByte)
{
    for (int byte = 0; byte < 256; ++byte) {
        const unsigned char lower = core::Cp1252Lower(static_cast<unsigned char>(byte));
        EXPECT_EQ(core::Cp1252Lower(lower), lower) << byte; // lower-casing twice changes nothing more
    }
}

TEST(LowerCase, KeepsTheLengthAndLowersEveryByte)
{
    std::string text("-TEMPLOCATION \"C:\\\xC4RGER\"\0-WAIT", 30);
    const std::string lower = core::LowerCopy(text);
    ASSERT_EQ(lower.size(), text.size());
    EXPECT_EQ(lower, std::string("-templocation \"c:\\\xE4rger\"\0-wait", 30));
    EXPECT_EQ(core::LowerCopy(""), "");
}

} // namespace
