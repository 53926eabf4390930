// The parse of the Bootstrap's command line, as a value.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/ParseOptions.h"

namespace {

// Feeds command lines to core::ParseOptions and compares the whole result: six flags, three option
// values and the text left for the next program. Each row of kCases becomes one run of the
// parameterised test, with the expected flags as a Flags value in the order wait, console, quiet,
// noMessage, cleanup, autorun. A separate test at the end covers jreHome, javaOptions and
// cleanDir, which the table has no columns for.
struct Flags {
    bool wait, console, quiet, noMessage, cleanup, autorun;
};

struct ParseCase {
    const char* cmdLine;
    const char* remaining;
    Flags flags;
    const char* appLogLoc;
    const char* tempLocation;
    const char* dataLocation;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << '"' << c.cmdLine << '"';
}

// Console and cleanup start as true, so -noconsole and -nocleanup are what turn them off; the
// other four start as false.
constexpr Flags kDefaults{false, true, false, false, true, false};

// Names match in any case and as whole words. -wait and -templocation are cut from the remaining
// text, while -quiet and -applogloc are read and left in it. Only the first -wait is cut: "-wait a
// -wait" leaves "a -wait". A -templocation with nothing after it is cut too and gives an empty
// value. -noconsole wins over a later -console.
const ParseCase kCases[] = {
    {"", "", kDefaults, "", "", ""},
    {"-Wait", "", {true, true, false, false, true, false}, "", "", ""},
    {"-WAIT -QUIET product.msi", "-QUIET product.msi", {true, true, true, false, true, false}, "", "", ""},
    {"-templocation \"C:\\My Temp\\x\" -quiet",
     "-quiet",
     {false, true, true, false, true, false},
     "",
     "C:\\My Temp\\x",
     ""},
    {"-quiet -templocation", "-quiet", {false, true, true, false, true, false}, "", "", ""},
    {"-quietly", "-quietly", kDefaults, "", "", ""},
    {"-wait a -wait", "a -wait", {true, true, false, false, true, false}, "", "", ""},
    // A name inside another option's value, or inside a word, is no option.
    {"-applogloc C:\\logs\\-wait\\b.log", "-applogloc C:\\logs\\-wait\\b.log", kDefaults, "C:\\logs\\-wait\\b.log", "",
     ""},
    {"-applogloc Z:\\fleet-wait-area\\x.log -Dlog.target=no-console -Dcache.dir=D:/app-cleandir-cache",
     "-applogloc Z:\\fleet-wait-area\\x.log -Dlog.target=no-console -Dcache.dir=D:/app-cleandir-cache", kDefaults,
     "Z:\\fleet-wait-area\\x.log", "", ""},
    // Between double quotes a name is part of the value.
    {"-applogloc \"C:\\my -wait logs\\x.log\" -quiet",
     "-applogloc \"C:\\my -wait logs\\x.log\" -quiet",
     {false, true, true, false, true, false},
     "C:\\my -wait logs\\x.log",
     "",
     ""},
    {"-javaoptions \"-Xmx1g -wait -nocleanup -templocation t\" -Wait",
     "-javaoptions \"-Xmx1g -wait -nocleanup -templocation t\"",
     {true, true, false, false, true, false},
     "",
     "",
     ""},
    {"-WAIT\t-Quiet\t-nomessage-x", "-Quiet\t-nomessage-x", {true, true, true, false, true, false}, "", "", ""},
    {"-applogloc \"D:\\log dir\\run.log\" x", "-applogloc \"D:\\log dir\\run.log\" x", kDefaults,
     "D:\\log dir\\run.log", "", ""},
    // A value may begin with "-"; "-quiet" was seen at its own step all the same.
    {"-templocation -quiet", "", {false, true, true, false, true, false}, "", "-quiet", ""},
    {"-noconsole -nocleanup -nomessage -console -autorun x", "x", {false, false, false, true, false, true}, "", "", ""},
    {"-jrehome \"C:\\a b\\jre\" keep -cleandir X -javaoptions -Xmx1g", "keep -javaoptions -Xmx1g", kDefaults, "", "",
     ""},
    {"a -NoConsole   b", "a    b", {false, false, false, false, true, false}, "", "", ""},
    {"-datalocation \"C:\\data\" rest", "-datalocation \"C:\\data\" rest", kDefaults, "", "", "C:\\data"},
    // "-console" and "-noconsole" are two names: neither is found in the other.
    {"-noconsole", "", {false, false, false, false, true, false}, "", "", ""},
    {"-no-console", "-no-console", kDefaults, "", "", ""},
};

class ParseOptionsTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseOptionsTest, GivesFlagsValuesAndTheRemainingText)
{
    const ParseCase& c = GetParam();
    const core::ParsedOptions p = core::ParseOptions(c.cmdLine);
    EXPECT_EQ(p.remaining, c.remaining);
    EXPECT_EQ(p.wait, c.flags.wait);
    EXPECT_EQ(p.console, c.flags.console);
    EXPECT_EQ(p.quiet, c.flags.quiet);
    EXPECT_EQ(p.noMessage, c.flags.noMessage);
    EXPECT_EQ(p.cleanup, c.flags.cleanup);
    EXPECT_EQ(p.autorun, c.flags.autorun);
    EXPECT_EQ(p.appLogLoc, c.appLogLoc);
    EXPECT_EQ(p.tempLocation, c.tempLocation);
    EXPECT_EQ(p.dataLocation, c.dataLocation);
}

// Test names may hold only letters, digits and underscores, so the index serves instead of the
// command line. The first row is case0, and a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(CommandLines, ParseOptionsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The quotes around a value are dropped from the parsed value but kept in the remaining text.
// -jrehome, -cleandir and -templocation vanish with their values; -javaoptions stays.
TEST(ParseOptions, KeepsTheValuesOfTheOptionsItOnlyPassesOn)
{
    const auto p = core::ParseOptions("-jrehome J -javaoptions \"-Xmx1g -Da=b\" -cleandir C:\\s -templocation T");
    EXPECT_EQ(p.jreHome, "J");
    EXPECT_EQ(p.javaOptions, "-Xmx1g -Da=b");
    EXPECT_EQ(p.cleanDir, "C:\\s");
    EXPECT_EQ(p.tempLocation, "T");
    EXPECT_EQ(p.remaining, "-javaoptions \"-Xmx1g -Da=b\"");
}

} // namespace
