// What the profile reader makes of an INI file's bytes.
#include <gtest/gtest.h>

#include <string>

#include "core/IniEncoding.h"

namespace {

using core::IniEncoding;
using namespace std::string_literals;

TEST(IniEncoding, TellsTheFilesThatReadAsWrittenFromThoseThatDoNot)
{
    const struct {
        std::string bytes;
        IniEncoding expected;
    } cases[] = {
        {""s, IniEncoding::kAscii},
        {"[win]\r\ncopy1=Produkt-a\r\n"s, IniEncoding::kAscii},
        {"[win]\r\ncopy1=Produkt-\xC4\x81\r\n"s, IniEncoding::kHighBytes}, // UTF-8 without a mark
        {"[win]\r\ncopy1=caf\xE9\r\n"s, IniEncoding::kHighBytes},          // a code page's byte
        {"\xEF\xBB\xBF[win]\r\n"s, IniEncoding::kUtf8Mark},
        {"\xEF\xBB\xBF"s, IniEncoding::kUtf8Mark},
        {"\xEF\xBB"s, IniEncoding::kHighBytes}, // not the whole mark
        {"\xFF\xFE[\0w\0i\0n\0]\0"s, IniEncoding::kUtf16},
        {"\xFE\xFF\0[\0w\0i\0n\0]"s, IniEncoding::kUtf16},
        {"\xFF\xFE\x01\x01"s, IniEncoding::kUtf16}, // UTF-16 text holds any byte
        {"\xFF"s, IniEncoding::kHighBytes},
        {"x\xFF\xFE"s, IniEncoding::kHighBytes}, // a mark counts only at the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(core::ReadIniEncoding(c.bytes), c.expected);
        // Fed a byte at a time, the same.
        core::IniEncodingReader reader;
        for (const char byte : c.bytes)
            reader.Feed(&byte, 1);
        EXPECT_EQ(reader.Result(), c.expected);
    }
}

TEST(IniEncoding, IsDecidedByTheMarkOrTheFirstHighByte)
{
    core::IniEncodingReader reader;
    reader.Feed("[win]\r\n");
    EXPECT_FALSE(reader.Done());
    reader.Feed("x=\xC4");
    EXPECT_TRUE(reader.Done());
    core::IniEncodingReader marked;
    marked.Feed("\xFF\xFE");
    EXPECT_TRUE(marked.Done());
}

} // namespace
