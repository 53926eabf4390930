// The one escaper of text for output: a table of texts, each with what a line
// of output, a JSON string and a name in a message show of it.
#include <gtest/gtest.h>

#include <string>

#include "core/TextEscape.h"

namespace {

TEST(TextEscape, LineJsonAndName)
{
    const struct {
        std::string text, line, json, name;
    } cases[] = {
        {"", "", "", ""},
        {"Z:\\depot\\jre.exe", "Z:\\depot\\jre.exe", "Z:\\\\depot\\\\jre.exe", "Z:\\depot\\jre.exe"},
        {"say \"hi\"", "say \"hi\"", "say \\\"hi\\\"", "say \"hi\""},
        {"a\tb\r\nc", "a\\tb\\r\\nc", "a\\tb\\r\\nc", "a\\x09b\\x0D\\x0Ac"},
        {std::string("\x01\x1f\x7f", 3), "\\x01\\x1f\\x7f", "\\u0001\\u001f\\u007f", "\\x01\\x1F\\x7F"},
        {std::string("nul\0byte", 8), "nul\\x00byte", "nul\\u0000byte", "nul\\x00byte"},
        // A forged line of the text output stays on its line.
        {"evil\nSUMMARY 0 errors", "evil\\nSUMMARY 0 errors", "evil\\nSUMMARY 0 errors", "evil\\x0ASUMMARY 0 errors"},
        // Well-formed UTF-8 as it is: 2, 3 and 4 bytes.
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6"},
        // Anything else: as it is in a line, one U+FFFD a byte in JSON, each
        // byte told in a name (a code page byte, a lone continuation, an
        // overlong form, a surrogate, beyond U+10FFFF, a cut sequence).
        {"caf\xe9", "caf\xe9", "caf\xef\xbf\xbd", "caf\\xE9"},
        {"\x80", "\x80", "\xef\xbf\xbd", "\\x80"},
        {"\xc0\xaf", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd", "\\xC0\\xAF"},
        {"\xed\xa0\x80", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", "\\xED\\xA0\\x80"},
        {"\xf4\x90\x80\x80", "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd",
         "\\xF4\\x90\\x80\\x80"},
        {"\xe2\x82", "\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd", "\\xE2\\x82"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::EscapedText(c.text, core::EscapeStyle::kLine), c.line) << testing::PrintToString(c.text);
        EXPECT_EQ(core::EscapedText(c.text, core::EscapeStyle::kJson), c.json) << testing::PrintToString(c.text);
        EXPECT_EQ(core::EscapedText(c.text, core::EscapeStyle::kName), c.name) << testing::PrintToString(c.text);
    }
}

} // namespace
