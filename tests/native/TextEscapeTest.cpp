// The one escaper of text for output: each style's table of texts, each with
// what a line of output and a JSON string show of it.
#include <gtest/gtest.h>

#include <string>

#include "core/TextEscape.h"

namespace {

TEST(TextEscape, LineAndJson)
{
    const struct {
        std::string text, line, json;
    } cases[] = {
        {"", "", ""},
        {"Z:\\depot\\jre.exe", "Z:\\depot\\jre.exe", "Z:\\\\depot\\\\jre.exe"},
        {"say \"hi\"", "say \"hi\"", "say \\\"hi\\\""},
        {"a\tb\r\nc", "a\\tb\\r\\nc", "a\\tb\\r\\nc"},
        {std::string("\x01\x1f\x7f", 3), "\\x01\\x1f\\x7f", "\\u0001\\u001f\\u007f"},
        {std::string("nul\0byte", 8), "nul\\x00byte", "nul\\u0000byte"},
        // A forged line of the text output stays on its line.
        {"evil\nSUMMARY 0 errors", "evil\\nSUMMARY 0 errors", "evil\\nSUMMARY 0 errors"},
        // Well-formed UTF-8 as it is: 2, 3 and 4 bytes.
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6"},
        // Anything else: as it is in a line, one U+FFFD a byte in JSON (a code
        // page byte, a lone continuation, an overlong form, a surrogate, beyond
        // U+10FFFF, a cut sequence).
        {"caf\xe9", "caf\xe9", "caf\xef\xbf\xbd"},
        {"\x80", "\x80", "\xef\xbf\xbd"},
        {"\xc0\xaf", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xed\xa0\x80", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xf4\x90\x80\x80", "\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xe2\x82", "\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::EscapedText(c.text, core::EscapeStyle::kLine), c.line) << testing::PrintToString(c.text);
        EXPECT_EQ(core::EscapedText(c.text, core::EscapeStyle::kJson), c.json) << testing::PrintToString(c.text);
    }
}

} // namespace
