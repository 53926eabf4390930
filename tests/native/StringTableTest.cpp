// A string table block read as the program reads its own texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/StringTable.h"

namespace {

// Little-endian units: a count and its text, entry after entry.
std::vector<std::uint8_t> Block(const std::vector<std::u16string>& entries)
{
    std::vector<std::uint8_t> bytes;
    const auto put = [&bytes](char16_t unit) {
        bytes.push_back(static_cast<std::uint8_t>(unit));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    for (const std::u16string& entry : entries) {
        // The count is in 16-bit units, not bytes or characters: the last entry of the whole block
        // below counts 7, two of them for the surrogate pair.
        put(static_cast<char16_t>(entry.size()));
        for (char16_t unit : entry)
            put(unit);
    }
    return bytes;
}

TEST(StringTable, EntriesOfWholeShortAndCutBlocks)
{
    std::vector<std::u16string> sixteen(core::kStringsPerBlock);
    sixteen[1] = u"Vorn Halvek";
    sixteen[14] = u"Vorn\\VornTeldar";
    sixteen[15] = u"caf\u00e9 \xd83d\xde00"; // a surrogate pair stays two units
    const std::vector<std::uint8_t> whole = Block(sixteen);
    // Six bytes in all: a zero count, a count of 1, and the unit for "x".
    const std::vector<std::uint8_t> twoEntries = Block({u"", u"x"});

    // A block may end between entries but not within one. A count of 3 needs six bytes of text and
    // finds two; 0xffff asks for 65535 units, 131070 bytes, and finds two as well.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool readable;
        unsigned index;
        std::u16string text;
    } cases[] = {
        {"whole block", whole, true, 1, u"Vorn Halvek"},
        {"last entry", whole, true, 15, sixteen[15]},
        {"empty entry", whole, true, 0, u""},
        {"empty block: sixteen empty entries", {}, true, 7, u""},
        {"a block that ends early leaves the rest empty", twoEntries, true, 9, u""},
        {"the entries before its end are read", twoEntries, true, 1, u"x"},
        {"a count cut in half", {0x00}, false, 0, u""},
        {"a text cut short", {0x03, 0x00, 'a', 0x00}, false, 0, u""},
        {"a text cut inside a unit", {0x01, 0x00, 'a'}, false, 0, u""},
        {"the largest count, past the end", {0xff, 0xff, 'a', 0x00}, false, 0, u""},
    };
    for (const Case& c : cases) {
        core::StringBlock entries;
        // Text already in the entry shows that a read overwrites it even where the block has an
        // empty entry or has ended before it.
        entries[c.index] = u"left over";
        EXPECT_EQ(core::ReadStringBlock(c.bytes.data(), c.bytes.size(), entries), c.readable) << c.name;
        // After a failed read the entries are not looked at, so the test promises nothing about
        // what they hold.
        if (c.readable)
            EXPECT_EQ(entries[c.index], c.text) << c.name;
    }
}

} // namespace
