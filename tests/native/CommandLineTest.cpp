// Splitting a command line as the C runtimes do, the slash conversion that keeps
// their reading, and the launcher's command line built on both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLineCases.h"
#include "core/CommandLine.h"
#include "core/LaunchCmd.h"
#include "core/PathText.h"

namespace {

using command_line_cases::Argv;
using core::ArgvRules;

// Tests that must hold whichever C runtime the launcher uses loop over this list; a further rule
// set has to be added here to be covered by them.
constexpr ArgvRules kAllRules[] = {ArgvRules::kMsvcrt, ArgvRules::kUcrt, ArgvRules::kWine};

// The shared cases leave out argv[0], while SplitCommandLine returns it, so the expected list is
// put together here.
Argv Prepend(const std::string& first, const Argv& rest)
{
    Argv all{first};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

TEST(SplitCommandLine, ArgumentsByEachRuntimesRules)
{
    for (const auto& c : command_line_cases::Cases()) {
        // The path is quoted because of its blank. For the case "nothing" the line ends in the
        // blank after the path, and no empty argument may come of it.
        const std::string line = "\"C:\\Program Files\\l.exe\" " + c.args;
        EXPECT_EQ(core::SplitCommandLine(line, ArgvRules::kMsvcrt), Prepend("C:\\Program Files\\l.exe", c.msvcrt))
            << c.name;
        EXPECT_EQ(core::SplitCommandLine(line, ArgvRules::kUcrt), Prepend("C:\\Program Files\\l.exe", c.ucrt))
            << c.name;
        EXPECT_EQ(core::SplitCommandLine(line, ArgvRules::kWine), Prepend("C:\\Program Files\\l.exe", c.wine))
            << c.name;
    }
}

// The program name has rules of its own. For Microsoft's runtimes a backslash does not escape the
// quote that ends it, so "C:\dir\" x gives two entries, while Wine reads \" as a literal quote and
// runs on to one entry. In a"b c" d Microsoft ends the unquoted name at the blank, leaving c" d,
// whose quote then opens and gives "c d". An empty line still yields one empty name.
TEST(SplitCommandLine, ProgramName)
{
    const struct {
        const char* line;
        Argv microsoft; // msvcrt.dll and the later runtimes
        Argv wine;
    } cases[] = {
        {"", {""}, {""}},
        {"l.exe", {"l.exe"}, {"l.exe"}},
        {"C:\\a\\l.exe x", {"C:\\a\\l.exe", "x"}, {"C:\\a\\l.exe", "x"}},
        {" l.exe", {"", "l.exe"}, {"", "l.exe"}},
        // Microsoft's runtimes take a quoted program name to the next quote.
        {"\"C:\\dir\\\" x", {"C:\\dir\\", "x"}, {"C:\\dir\" x"}},
        {"\"a\"b c", {"a", "b", "c"}, {"ab", "c"}},
        {"a\"b c\" d", {"a\"b", "c d"}, {"ab c", "d"}},
        {"\"unclosed", {"unclosed"}, {"unclosed"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core::SplitCommandLine(c.line, ArgvRules::kMsvcrt), c.microsoft) << c.line;
        EXPECT_EQ(core::SplitCommandLine(c.line, ArgvRules::kUcrt), c.microsoft) << c.line;
        EXPECT_EQ(core::SplitCommandLine(c.line, ArgvRules::kWine), c.wine) << c.line;
    }
}

TEST(CorePathText, QuotePathAndToBackslashes)
{
    // A bare drive gets its backslash and no quotes. The other paths are quoted as they stand, so
    // a trailing backslash is not doubled here.
    EXPECT_EQ(core::QuotePath("D:"), "D:\\");
    EXPECT_EQ(core::QuotePath("D:\\"), "\"D:\\\"");
    EXPECT_EQ(core::QuotePath("C:\\Program Files\\x"), "\"C:\\Program Files\\x\"");
    EXPECT_EQ(core::QuotePath(""), "\"\"");
    // The conversion is one for one: a doubled slash stays two characters and is not collapsed.
    EXPECT_EQ(core::ToBackslashes("a/b//c"), "a\\b\\\\c");
    EXPECT_EQ(core::ToBackslashes("no slash"), "no slash");
}

// The function rewrites the raw text, so it must allow for a new backslash that lands before a
// quote. In x\/"y" the slash parts the backslash from the quote; once converted, two backslashes
// would touch the quote and be read as one. They are written as four, which read back as two, and
// the quote still opens its part.
TEST(ArgumentsToBackslashes, EveryArgumentBecomesItsBackslashForm)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a/b c//d", "a\\b c\\\\d"},
        {"http://x/y", "http:\\\\x\\y"},
        // A slash before a closing quote: the backslash it becomes is doubled.
        {"\"C:/Program Files/X/\" -n", "\"C:\\Program Files\\X\\\\\" -n"},
        {"\"a//\"", "\"a\\\\\\\\\""},
        // An escaped quote stays escaped: "/\"" is a slash and a literal quote.
        {"a/\\\"b", "a\\\\\\\"b"},
        {"a\\\\\"b c\"", "a\\\\\"b c\""},
        {"x\\/\"y\"", "x\\\\\\\\\"y\""},
        {"no change \\ here", "no change \\ here"},
    };
    for (const auto& c : cases) {
        const std::string out = core::ArgumentsToBackslashes(c.in);
        EXPECT_EQ(out, c.out) << c.in;
        // Whatever the rules, the arguments are the same ones with backslashes.
        for (ArgvRules rules : kAllRules) {
            // The expected list splits first and converts afterwards, the reverse of the function
            // under test. The leading "p " takes the place of the program name, so that the text
            // is read by the argument rules.
            Argv before = core::SplitCommandLine(std::string("p ") + c.in, rules);
            for (std::string& arg : before)
                arg = core::ToBackslashes(arg);
            EXPECT_EQ(core::SplitCommandLine("p " + out, rules), before) << c.in;
        }
    }
}

// One closing text has to serve rules that disagree on whether the line is open. After "a""b,
// msvcrt.dll is outside quotes: the first added quote opens a part, and the next two are a literal
// quote that ends it. The others are still inside: the first two are a literal quote and the third
// closes. A trailing backslash is doubled first, or it would escape the added quote.
TEST(CloseOpenQuotes, EndsOutsideQuotesUnderEveryRule)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"a \"b c\"", "a \"b c\""},
        {"-quiet \"", "-quiet \"\""},
        {"\"a b", "\"a b\""},
        {"\"x\\", "\"x\\\\\""},
        {"\"x\\\"", "\"x\\\"\""},
        // Closed for msvcrt.dll, open for the others: three quotes close both.
        {"\"a\"\"b", "\"a\"\"b\"\"\""},
        // Open for msvcrt.dll, closed for the others: a pair closes both.
        {"\"a\"\"\"b", "\"a\"\"\"b\"\""},
    };
    for (const auto& c : cases) {
        const std::string out = core::CloseOpenQuotes(c.in);
        EXPECT_EQ(out, c.out) << c.in;
        for (ArgvRules rules : kAllRules)
            EXPECT_FALSE(core::EndsInsideQuotes(out, rules)) << c.in;
    }
}

TEST(ComposeLaunchCmd, PiecesInOrder)
{
    // The first flag adds -noconsole when false; the second chooses between -cleandir with the
    // folder and -nocleanup. An empty argument text leaves two blanks after the launcher's path.
    // Slashes are converted in that path and in the arguments, but -templocation keeps the
    // folder's own spelling, as C:/odd/_setup1 shows.
    const struct {
        core::LaunchCmdParts parts;
        const char* expected;
    } cases[] = {
        {{"C:\\T\\_setup7", "C:\\depot", "bin/launch.exe", "", true, true},
         "\"C:\\T\\_setup7\\bin\\launch.exe\"  -cleandir \"C:\\T\\_setup7\" -templocation \"C:\\T\\_setup7\" "
         "-startuplocation \"C:\\depot\""},
        {{"C:\\T\\_setup7", "C:\\depot", "l.exe", "-quiet a/b", false, false},
         "\"C:\\T\\_setup7\\l.exe\" -quiet a\\b -noconsole -nocleanup -templocation \"C:\\T\\_setup7\" "
         "-startuplocation \"C:\\depot\""},
        {{"C:/odd/_setup1", "D:", "l.exe", "http://x/y", true, false},
         "\"C:\\odd\\_setup1\\l.exe\" http:\\\\x\\y -nocleanup -templocation \"C:/odd/_setup1\" "
         "-startuplocation D:\\"},
        {{"C:\\T\\_setup2", "C:\\My Depot", "", "x", true, true},
         "\"C:\\T\\_setup2\\\" x -cleandir \"C:\\T\\_setup2\" -templocation \"C:\\T\\_setup2\" "
         "-startuplocation \"C:\\My Depot\""},
        // A quoted value ending in a slash no longer swallows the options after it.
        {{"C:\\T\\_s", "C:\\d", "l.exe", "-javaoptions \"-Dhome=C:/Program Files/X/\"", true, true},
         "\"C:\\T\\_s\\l.exe\" -javaoptions \"-Dhome=C:\\Program Files\\X\\\\\" -cleandir \"C:\\T\\_s\" "
         "-templocation \"C:\\T\\_s\" -startuplocation \"C:\\d\""},
        // A lone quote is closed before the options.
        {{"C:\\T\\_s", "C:\\d", "l.exe", "-quiet \"", false, true},
         "\"C:\\T\\_s\\l.exe\" -quiet \"\" -noconsole -cleandir \"C:\\T\\_s\" -templocation \"C:\\T\\_s\" "
         "-startuplocation \"C:\\d\""},
        // A folder ending in a backslash keeps its closing quote.
        {{"C:\\T\\_s", "C:\\d\\", "l.exe", "", true, false},
         "\"C:\\T\\_s\\l.exe\"  -nocleanup -templocation \"C:\\T\\_s\" -startuplocation \"C:\\d\\\\\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::ComposeLaunchCmd(c.parts), c.expected);
}

// The composed text is split again, so this checks what the launcher receives and not how it is
// spelled. A quote left open in the passed-on arguments would swallow the launcher's own options,
// which come after them.
TEST(ComposeLaunchCmd, TheLauncherGetsItsPathFirstAndTheOwnOptionsLast)
{
    const struct {
        const char* remaining;
        Argv passedOn;
    } cases[] = {
        {"-javaoptions \"-Dhome=C:/Program Files/X/\"", {"-javaoptions", "-Dhome=C:\\Program Files\\X\\"}},
        {"-quiet \"", {"-quiet", ""}},
        {"\"", {""}},
        {"a/\\\"b", {"a\\\"b"}},
        {"\"open value/", {"open value\\"}},
        {"-applogloc \"C:/My Logs/run.log\" -x", {"-applogloc", "C:\\My Logs\\run.log", "-x"}},
    };
    for (const auto& c : cases) {
        // The folder has a blank, so its three uses must be quoted to stay single arguments.
        const core::LaunchCmdParts parts{
            "C:\\Temp Dir\\_setup9", "M:", "launcher/launch.exe", c.remaining, false, true};
        const Argv expected = [&] {
            Argv argv{"C:\\Temp Dir\\_setup9\\launcher\\launch.exe"};
            argv.insert(argv.end(), c.passedOn.begin(), c.passedOn.end());
            // The flags false and true give -noconsole and -cleandir, and the bare drive M:
            // arrives as M:\.
            argv.insert(argv.end(), {"-noconsole", "-cleandir", "C:\\Temp Dir\\_setup9", "-templocation",
                                     "C:\\Temp Dir\\_setup9", "-startuplocation", "M:\\"});
            return argv;
        }();
        for (ArgvRules rules : kAllRules)
            EXPECT_EQ(core::SplitCommandLine(core::ComposeLaunchCmd(parts), rules), expected) << c.remaining;
    }
}

} // namespace
