// The parse of the Bootstrap's command line.
#include <gtest/gtest.h>

#include <cstdlib>

#include "RunState.h"
#include "TestSupport.h"
#include "core/ParseOptions.h"
#include "sys/EnvCalls.h"

using testing_support::TempDir;

namespace {

// Drives the command line parse with tables of inputs and checks the flags, the folders, the log
// path and the text that is left for later steps. A DataControl is built from a line, or from run
// settings already settled, and is then asked through its getters; the log path and the no-message
// flag live outside it, in state of the whole process. ResetRunState therefore has to come before
// a parse whose log path is checked, or an earlier parse would already have settled it. The last
// part changes TMP and TEMP to see which temp folder is chosen and what is logged about it.
struct ParseCase {
    const char* cmdLine; // "{T}" stands for a scratch folder of the test
    const char* remaining;
    int wait, console, quiet, cleanup, autorun;
    const char* tempLocation; // nullptr: the system temp folder
    const char* logFile;      // nullptr: the default name under the data location
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << '"' << c.cmdLine << '"';
}

// Replaces every "{T}", searching from the start again after each replacement; the loop ends only
// if scratch does not itself contain "{T}".
std::string Fill(const char* text, const std::string& scratch)
{
    std::string s = text;
    for (auto at = s.find("{T}"); at != std::string::npos; at = s.find("{T}"))
        s.replace(at, 3, scratch);
    return s;
}

// The first row shows the defaults: console and cleanup are 1, wait, quiet and autorun 0. Options
// match as whole words in any case, so "-quietly" sets nothing. Some are cut from the remaining
// text, such as -wait and -templocation with its value, while -quiet and -applogloc stay in it for
// later readers. Only the first -wait is cut. A -console after -noconsole does not turn the
// console on again. In the last row just the option's own text goes, so the blank before it and
// the three after it leave four.
const ParseCase kCases[] = {
    {"", "", 0, 1, 0, 1, 0, nullptr, nullptr},
    {"-Wait", "", 1, 1, 0, 1, 0, nullptr, nullptr},
    {"-WAIT -QUIET product.msi", "-QUIET product.msi", 1, 1, 1, 1, 0, nullptr, nullptr},
    {"-templocation \"{T}\\My Temp\\x\" -quiet", "-quiet", 0, 1, 1, 1, 0, "{T}\\My Temp\\x", nullptr},
    {"-quiet -templocation", "-quiet", 0, 1, 1, 1, 0, nullptr, nullptr},
    {"-quietly", "-quietly", 0, 1, 0, 1, 0, nullptr, nullptr},
    {"-wait a -wait", "a -wait", 1, 1, 0, 1, 0, nullptr, nullptr},
    // An option's name inside another option's value is part of the value.
    {"-applogloc {T}\\fleet-wait-area\\b.log", "-applogloc {T}\\fleet-wait-area\\b.log", 0, 1, 0, 1, 0, nullptr,
     "{T}\\fleet-wait-area\\b.log"},
    {"-applogloc \"{T}\\log dir\\run.log\" x", "-applogloc \"{T}\\log dir\\run.log\" x", 0, 1, 0, 1, 0, nullptr,
     "{T}\\log dir\\run.log"},
    // A value may begin with "-": it is the value all the same.
    {"-templocation -quiet", "", 0, 1, 1, 1, 0, "-quiet", nullptr},
    {"-noconsole -nocleanup -nomessage -console -autorun x", "x", 0, 0, 0, 0, 1, nullptr, nullptr},
    {"-jrehome \"C:\\a b\\jre\" keep -cleandir X -javaoptions -Xmx1g", "keep -javaoptions -Xmx1g", 0, 1, 0, 1, 0,
     nullptr, nullptr},
    {"a -NoConsole   b", "a    b", 0, 0, 0, 1, 0, nullptr, nullptr},
};

class OptionsTest : public ::testing::TestWithParam<ParseCase> {
protected:
    // The log path is settled once per run; without this reset a case would see the path of the
    // case before it.
    void SetUp() override { ResetRunState(); }
    void TearDown() override { ResetRunState(); }
    TempDir scratch;
};

TEST_P(OptionsTest, ParsesFlagsLocationsAndRemainingText)
{
    const ParseCase& c = GetParam();
    DataControl params(Fill(c.cmdLine, scratch.Path()));

    EXPECT_EQ(params.GetCmdLine(), Fill(c.remaining, scratch.Path()));
    EXPECT_EQ(params.IsWait(), c.wait);
    EXPECT_EQ(params.IsConsole(), c.console);
    EXPECT_EQ(params.IsQuiet(), c.quiet);
    EXPECT_EQ(params.IsCleanup(), c.cleanup);
    EXPECT_EQ(params.IsAutorun(), c.autorun);
    // The expected default is asked from the same call, since it depends on the machine's
    // environment.
    const std::string temp = c.tempLocation ? Fill(c.tempLocation, scratch.Path()) : EnvCalls::GetTemp();
    EXPECT_EQ(params.GetTempLocation(), temp);
    EXPECT_EQ(params.GetDataLocation(), EnvCalls::GetAppDataDir());
    if (c.logFile) {
        EXPECT_EQ(Logger::LogFile, Fill(c.logFile, scratch.Path()));
    } else {
        // Only the beginning is compared, because the rest of the default name holds a time stamp.
        EXPECT_EQ(Logger::LogFile.rfind(EnvCalls::GetAppDataDir() + "\\unit_tests_", 0), 0u) << Logger::LogFile;
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, OptionsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(OptionsParse, CreatesTheTempLocationWithItsParents)
{
    ResetRunState();
    TempDir scratch;
    // Neither "a" nor "b c" exists yet, so the parse has to make three levels; the quotes keep the
    // blank inside the path.
    DataControl params("-templocation \"" + scratch.Path() + "\\a\\b c\\d\"");
    EXPECT_TRUE(testing_support::Exists(scratch.Path() + "\\a\\b c\\d"));
    ResetRunState();
}

TEST(OptionsParse, DataLocationDecidesTheDefaultLogFolder)
{
    ResetRunState();
    TempDir scratch;
    DataControl params("-datalocation \"" + scratch.Path() + "\\data\" rest");
    EXPECT_EQ(params.GetDataLocation(), scratch.Path() + "\\data");
    EXPECT_EQ(Logger::LogFile.rfind(scratch.Path() + "\\data\\unit_tests_", 0), 0u) << Logger::LogFile;
    // Unlike -templocation, this option is read but left in the remaining text.
    EXPECT_EQ(params.GetCmdLine(), "-datalocation \"" + scratch.Path() + "\\data\" rest");
    ResetRunState();
}

// The run is settled once, by the driver's parse; a later parameter object of
// the run (the copy engine's) is made from those settings and parses nothing.
TEST(OptionsParse, LaterParameterObjectKeepsTheRunsSettings)
{
    ResetRunState();
    // Parsing and settling are two steps: ParseOptions reads the text, and SettleRunSettings makes
    // it the run's settings, the log path among them.
    const RunSettings run = SettleRunSettings(core::ParseOptions("-noconsole -nocleanup -nomessage -wait keep"));
    const std::string logFile = Logger::LogFile;
    ASSERT_EQ(run.cmdLine, "keep");

    ::Sleep(1100); // a later second would give another default log name
    DataControl later(run);
    EXPECT_EQ(later.GetCmdLine(), "keep");
    EXPECT_EQ(later.IsConsole(), 0);
    EXPECT_EQ(later.IsCleanup(), 0);
    EXPECT_EQ(later.IsWait(), 1);
    EXPECT_EQ(later.GetTempLocation(), run.tempLocation);
    // Read from the global and not from later, as the setting belongs to the run and not to one
    // parameter object.
    EXPECT_EQ(g_noMessage, 1);
    EXPECT_EQ(Logger::LogFile, logFile);
    ResetRunState();
}

TEST(OptionsParse, FindOptionAndValues)
{
    ResetRunState();
    DataControl params("x");
    // Blanks between the option and its value are skipped, but a tab is not and becomes part of
    // the value. Quotes keep inner blanks, outer ones are trimmed, and a missing closing quote
    // lets the value run to the end. An option at the very end gives an empty value and is still
    // cut; if the option is absent, the line stays as it was.
    struct {
        const char* line;
        const char* option;
        const char* value;
        const char* after;
    } cases[] = {
        {"-launch go.exe rest", "-launch", "go.exe", "rest"},
        // The blank after a closing quote stays.
        {"a -launch   \"C:\\x y\\go.exe\" rest", "-launch", "C:\\x y\\go.exe", "a  rest"},
        {"a -launch \" spaced \"", "-launch", "spaced", "a"},
        {"a -launch \"unclosed value", "-launch", "unclosed value", "a"},
        {"a -launch", "-launch", "", "a"},
        {"a -LAUNCH Go.EXE", "-launch", "Go.EXE", "a"},
        {"a -launch\tx", "-launch", "\tx", "a"},
        {"nothing here", "-launch", "", "nothing here"},
    };
    for (const auto& c : cases) {
        DataControl p(c.line);
        // This call also cuts the option and its value from the held line, so GetCmdLine has to be
        // read after it.
        EXPECT_EQ(p.GetOptionValue(c.option, 1), c.value) << c.line;
        EXPECT_EQ(p.GetCmdLine(), c.after) << c.line;
    }
    DataControl p("Abc -X");
    // The result is an offset counted from 0: the dash in "Abc -X" is at 4. Case is ignored in the
    // held line only, so callers must pass the option in lower case.
    EXPECT_EQ(p.FindOption("-x", 0), 4);
    EXPECT_EQ(p.FindOption("-X", 0), -1); // upper-case option texts never match
    // HasText, unlike FindOption, compares the case of the line as well.
    EXPECT_EQ(p.HasText("Abc"), 1);
    EXPECT_EQ(p.HasText("abc"), 0);
    ResetRunState();
}

} // namespace

namespace {

// Sets or removes an environment variable of this process for one test.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : m_name(name)
    {
        // Copied before the variable changes, because the pointer from getenv may not outlive
        // that. If the variable was not set, m_old stays empty.
        if (const char* old = std::getenv(name))
            m_old = old;
        _putenv_s(name, value); // an empty value removes the variable
    }
    // An empty m_old removes the variable, which is right for one that did not exist before.
    ~EnvVar() { _putenv_s(m_name.c_str(), m_old.c_str()); }
    // A copy would restore the old value a second time, possibly in the middle of another test.
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    std::string m_name;
    std::string m_old;
};

TEST(TempLocation, FromTmpThenTemp)
{
    TempDir dir;
    testing_support::WriteFile(dir / "a-file", "x");
    // TEMP is tried only when TMP is not set. A TMP that names a file or a relative path gives an
    // empty result, even though TEMP holds a good folder. The record says TMP also when the value
    // came from TEMP.
    const struct {
        const char* tmp; // "{T}" is the test's folder; "" removes the variable
        const char* temp;
        const char* result;
        const char* record;
    } cases[] = {
        {"{T}", "", "{T}", "INFO: EnvCalls::GetTemp::TMP={T}"},
        {"", "{T}\\from temp", "{T}\\from temp", "INFO: EnvCalls::GetTemp::TMP={T}\\from temp"},
        {"{T}\\new\\with parents", "{T}", "{T}\\new\\with parents",
         "INFO: EnvCalls::GetTemp::TMP={T}\\new\\with parents"},
        {"{T}\\a-file", "{T}", "", "WARNING: EnvCalls::GetTemp::This is not a directory={T}\\a-file"},
        {"relative\\tmp", "{T}", "", "WARNING: EnvCalls::GetTemp::invalid=relative\\tmp"},
        {"", "", "", "WARNING: EnvCalls::GetTemp::invalid="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tmp);
        const std::string log = dir / "run.log";
        ::DeleteFileA(log.c_str());
        // GetTemp logs what it chose, so the log must point at this case's fresh file before the
        // call.
        ResetRunState(log);
        // Both variables go back to their old values at the end of each round, before the next
        // case sets its own.
        EnvVar tmp("TMP", Fill(c.tmp, dir.Path()).c_str());
        EnvVar temp("TEMP", Fill(c.temp, dir.Path()).c_str());
        EXPECT_EQ(EnvCalls::GetTemp(), Fill(c.result, dir.Path()));
        EXPECT_EQ(testing_support::RecordLines(testing_support::ReadLogRecords(log)),
                  std::vector<std::string>{Fill(c.record, dir.Path())});
    }
    EXPECT_TRUE(testing_support::Exists(dir / "new\\with parents"));
    ResetRunState();
}

} // namespace
