// Options in command-line text: find, read a value, cut.
#include <gtest/gtest.h>

#include <string>

#include "core/OptionText.h"

namespace {

constexpr auto npos = std::string::npos;

TEST(FindOption, MatchesWholeNamesInAnyCaseAndCutsOnlyWhenAsked)
{
    const struct {
        const char* line;
        const char* option;
        std::string::size_type pos;
        const char* afterCut;
    } cases[] = {
        {"-wait", "-wait", 0, ""},
        {"a -WaIt b", "-wait", 2, "a  b"},
        {"a\t-wait\tb", "-wait", 2, "a\t\tb"},    // tabs are edges too
        {"-wait a -wait", "-wait", 0, "a -wait"}, // the first occurrence only
        {"  \t-wait \r\n", "-wait", 3, ""},       // white space stripped from both ends
        {"-quietly", "-quiet", npos, "-quietly"}, // a longer word is another word
        {"a-wait", "-wait", npos, "a-wait"},
        {"-wait-quiet", "-wait", npos, "-wait-quiet"},
        {"-wait\r\n", "-wait", npos, "-wait\r\n"},                   // only blanks and tabs end a name
        {"\"-wait\"", "-wait", npos, "\"-wait\""},                   // a quote is no edge of a name
        {"x \"C:\\-wait\\y\"", "-wait", npos, "x \"C:\\-wait\\y\""}, // inside a quoted value
        {"-applogloc Z:\\fleet-wait-area\\x.log", "-wait", npos, "-applogloc Z:\\fleet-wait-area\\x.log"},
        {"-Dlog.target=no-console -x", "-console", npos, "-Dlog.target=no-console -x"},
        {"x-wait -wait", "-wait", 7, "x-wait"}, // a later whole name after one inside a word
        // Between a quote and the next one a name is part of the value.
        {"-applogloc \"C:\\my -wait logs\\x.log\"", "-wait", npos, "-applogloc \"C:\\my -wait logs\\x.log\""},
        {"\"a -wait\" -wait", "-wait", 10, "\"a -wait\""},       // after the closing quote it counts
        {"a\"b -wait c\" -wait", "-wait", 13, "a\"b -wait c\""}, // a quote inside a word opens too
        {"\"open -wait", "-wait", npos, "\"open -wait"},         // an open quote runs to the end
        {"\"\" -wait", "-wait", 3, "\"\""},
        {"Abc -X", "-X", npos, "Abc -X"}, // an upper-case option text never matches
        {"", "-wait", npos, ""},
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        EXPECT_EQ(core::FindOption(line, c.option, false), c.pos) << c.line;
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(core::FindOption(line, c.option, true), c.pos) << c.line;
        EXPECT_EQ(line, c.afterCut) << c.line;
    }
}

struct ValueCase {
    const char* line;
    const char* option;
    const char* value;
    const char* afterCut;
};

const ValueCase kValueCases[] = {
    {"-launch go.exe rest", "-launch", "go.exe", "rest"},
    // The blank after a closing quote is part of nothing: it stays.
    {"a -launch   \"C:\\x y\\go.exe\" rest", "-launch", "C:\\x y\\go.exe", "a  rest"},
    {"a -launch \" spaced \"", "-launch", "spaced", "a"},
    {"a -launch \"unclosed value", "-launch", "unclosed value", "a"},
    {"a -launch", "-launch", "", "a"},
    {"a -launch    ", "-launch", "", "a"},
    {"a -LAUNCH Go.EXE", "-launch", "Go.EXE", "a"},
    {"a -launch\tx y", "-launch", "\tx", "a y"}, // only blanks are skipped, not tabs
    {"-templocation -quiet", "-templocation", "-quiet", ""},
    {"-launch \"\"", "-launch", "", ""},
    {"-launch \"", "-launch", "", ""},
    {"nothing here", "-launch", "", "nothing here"},
};

TEST(GetOptionValue, ReadsPlainQuotedAndMissingValues)
{
    for (const auto& c : kValueCases) {
        std::string line = c.line;
        EXPECT_EQ(core::GetOptionValue(line, c.option, false), c.value) << c.line;
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(core::GetOptionValue(line, c.option, true), c.value) << c.line;
        EXPECT_EQ(line, c.afterCut) << c.line;
    }
}

TEST(GetOptionValue, MatchesOnlyAWholeName)
{
    const ValueCase cases[] = {
        {"-jretarget rt", "-jre", "", "-jretarget rt"},
        {"-jretarget rt", "-jretarget", "rt", ""},
        {"-copy10 y -copy1 x", "-copy1", "x", "-copy10 y"},
        {"-copy10 y -copy1 x", "-copy10", "y", "-copy1 x"},
        {"-copy10 y", "-copy1", "", "-copy10 y"},
        {"a-jre x", "-jre", "", "a-jre x"},       // starts inside a word
        {"\"-jre\" x", "-jre", "", "\"-jre\" x"}, // a quote is no edge of a name
        {"p\t-JRE\tx", "-jre", "\tx", "p"},       // tabs are edges; the value rules stay
        {"-jre", "-jre", "", ""},
        {"-jre -jre \"C:\\a b\\jre.exe\" z", "-jre", "-jre", "\"C:\\a b\\jre.exe\" z"},
        {"-launch \"C:\\x y\\go.exe\" rest", "-launch", "C:\\x y\\go.exe", "rest"},
        // A name inside another option's value is part of that value.
        {"-applogloc C:\\l\\-cleandir\\x.log -cleandir D:/app-cleandir-cache", "-cleandir", "D:/app-cleandir-cache",
         "-applogloc C:\\l\\-cleandir\\x.log"},
        // So is an override's name inside a quoted value: the key is not read from it.
        {"-javaoptions \"-Xmx1g -launch other.exe\" k", "-launch", "", "-javaoptions \"-Xmx1g -launch other.exe\" k"},
        {"-javaoptions \"-Xmx1g -wait -Dname=x\"", "-javaoptions", "-Xmx1g -wait -Dname=x", ""},
    };
    for (const auto& c : cases) {
        std::string line = c.line;
        EXPECT_EQ(core::GetOptionValue(line, c.option, false), c.value) << c.line;
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(core::GetOptionValue(line, c.option, true), c.value) << c.line;
        EXPECT_EQ(line, c.afterCut) << c.line;
    }
}

TEST(HasText, IsAnExactSubstringTest)
{
    EXPECT_TRUE(core::HasText("Abc -x", "Abc"));
    EXPECT_TRUE(core::HasText("Abc -x", "c -"));
    EXPECT_FALSE(core::HasText("Abc -x", "abc"));
    EXPECT_FALSE(core::HasText("", "a"));
}

} // namespace
