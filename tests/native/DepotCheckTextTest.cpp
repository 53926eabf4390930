// The depot check's portable parts: what a program file's bytes say (machine,
// package trailer, signed or not), the JSON of a report, and the requests of
// its command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CheckArgs.h"
#include "Report.h"
#include "Spelling.h"

using namespace depotcheck;

namespace {

// Sections are added with brackets and written to the JSON without them, and quotes and
// backslashes in a message are escaped. The INFO finding is listed but enters no count, so the
// summary shows one error and one warning, and the error alone makes the exit code 1.
TEST(DepotCheckJson, Document)
{
    Report report;
    report.Add(Level::kError, "Teldar.ini", "[win]", "jre", "not a runtime package: \"Z:\\d\\jre.exe\"");
    report.Add(Level::kInfo, "Teldar.ini", "[wx6]", "", "copies 0 bytes");
    report.Add(Level::kWarning, "setup.dat", "", "", "odd");
    EXPECT_EQ(
        FormatJson(report),
        "{\n"
        "  \"findings\": [\n"
        "    {\"level\": \"ERROR\", \"file\": \"Teldar.ini\", \"section\": \"win\", \"key\": \"jre\", "
        "\"message\": \"not a runtime package: \\\"Z:\\\\d\\\\jre.exe\\\"\"},\n"
        "    {\"level\": \"INFO\", \"file\": \"Teldar.ini\", \"section\": \"wx6\", \"key\": \"\", "
        "\"message\": \"copies 0 bytes\"},\n"
        "    {\"level\": \"WARNING\", \"file\": \"setup.dat\", \"section\": \"\", \"key\": \"\", "
        "\"message\": \"odd\"}\n"
        "  ],\n"
        "  \"summary\": {\"errors\": 1, \"warnings\": 1, \"not_checked\": 0, \"strict\": false, \"exit_code\": 1, "
        "\"verdict\": \"1 error, 1 warning: a run would fail\"}\n"
        "}\n");
    EXPECT_EQ(report.Summary(), "SUMMARY 1 error, 1 warning: a run would fail");

    // With no findings the array closes on its own line, and the document still carries a full
    // summary with exit code 0.
    EXPECT_EQ(
        FormatJson(Report{}),
        "{\n"
        "  \"findings\": [],\n"
        "  \"summary\": {\"errors\": 0, \"warnings\": 0, \"not_checked\": 0, \"strict\": false, \"exit_code\": 0, "
        "\"verdict\": \"0 errors, 0 warnings: a run would succeed on a volume with room\"}\n"
        "}\n");
}

// Findings that agree in level, file, key and message are merged, and their sections are gathered
// in the order they came. Of the four calls the first three become one finding for [win] and
// [wx6], the repeated [wx6] adding nothing; copy4 differs in its key and stays apart.
TEST(DepotCheckReport, EachFaultOnceWithItsSectionsAndNoForgedLine)
{
    Report report;
    report.Add(Level::kError, "Teldar.ini", "[win]", "copy3", "source missing");
    report.Add(Level::kError, "Teldar.ini", "[wx6]", "copy3", "source missing");
    report.Add(Level::kError, "Teldar.ini", "[wx6]", "copy3", "source missing");
    report.Add(Level::kError, "Teldar.ini", "[win]", "copy4", "source missing");
    // The count is of merged findings, not of calls to Add.
    EXPECT_EQ(report.Errors(), 2);
    ASSERT_EQ(report.Findings().size(), 2u);
    EXPECT_EQ(FormatFinding(report.Findings()[0]), "ERROR Teldar.ini [win] [wx6] copy3: source missing");
    EXPECT_NE(FormatJson(report).find("\"section\": \"win wx6\""), std::string::npos) << FormatJson(report);

    // A name from a depot cannot start a line of its own.
    const Finding forged{Level::kWarning, "Teldar.ini", "", "copy2",
                         "payload\\evil\nSUMMARY 0 errors, 0 warnings\r\t\x1b[2Kx"};
    // Control characters come out as visible escapes, but the backslash in payload\evil is left
    // single, unlike in the JSON, so this text cannot be turned back into the exact name.
    EXPECT_EQ(FormatFinding(forged),
              "WARNING Teldar.ini copy2: payload\\evil\\nSUMMARY 0 errors, 0 warnings\\r\\t\\x1b[2Kx");

    // A check this machine could not make: its own exit code, unless an error is there.
    Report notChecked;
    notChecked.Add(Level::kNotChecked, "Teldar.ini", "[win]", "jre", "a 32-bit package");
    EXPECT_EQ(notChecked.ExitCode(), 3);
    EXPECT_NE(notChecked.Summary().find("not checked here"), std::string::npos) << notChecked.Summary();
    notChecked.Add(Level::kError, "Teldar.ini", "[win]", "launch", "missing");
    EXPECT_EQ(notChecked.ExitCode(), 1);
}

// Strict, for CI: a warning fails the check, and the summary and the JSON
// document say why; without warnings strict changes nothing.
TEST(DepotCheckReport, StrictFailsOnAWarning)
{
    // The warning is added before strict is set and still counts, so the exit code follows the
    // report's present state and is not settled in Add.
    Report report;
    report.Add(Level::kWarning, "Teldar.ini", "[default]", "copytraget2", "did you mean copytarget2?");
    EXPECT_EQ(report.ExitCode(), 0);
    report.SetStrict(true);
    EXPECT_EQ(report.ExitCode(), 1);
    EXPECT_EQ(report.Summary(), "SUMMARY 0 errors, 1 warning: the check fails (--strict: a warning fails it)");
    EXPECT_NE(FormatJson(report).find("\"strict\": true, \"exit_code\": 1"), std::string::npos) << FormatJson(report);

    Report notChecked;
    notChecked.SetStrict(true);
    notChecked.Add(Level::kNotChecked, "Teldar.ini", "[win]", "jre", "a 32-bit package");
    // Strict does not turn a check that could not be made into a failure: the code stays 3, not 1.
    EXPECT_EQ(notChecked.ExitCode(), 3);
    Report clean;
    clean.SetStrict(true);
    EXPECT_EQ(clean.ExitCode(), 0);
}

// Names are compared without regard to case, yet findings quote the file's own spelling, such as
// [DEFAULT] and Copy4. Keys under [properties] are free. An unknown section gives one finding with
// an empty key, and its keys are not reported one by one.
TEST(DepotCheckNames, KeysAndSectionsNoRunReads)
{
    // A platform section's copy list continues the default one: copy3 in [win] follows the default
    // copy1 and copy2 and is fine, while [wx6] has no copy3, so its copytarget9 is out of reach.
    // The default Copy4 is judged by the default list alone, although [win] supplies a copy3. A
    // number with a leading zero, copy05, is no key, and zzzzzzzz is too far from any key to get a
    // suggestion.
    const std::vector<IniSection> launch = {
        {"properties", {"VER", "anything_at_all"}},
        {"DEFAULT", {"JRE", "jretarget", "launch", "copy1", "copytarget1", "copy2", "copytraget2", "Copy4"}},
        {"defualt", {"jre"}},
        {"win", {"copy3", "lanch", "copy05", "zzzzzzzz"}},
        {"wx6", {"copytarget9"}},
    };
    std::vector<std::string> lines;
    for (const NameFinding& f : CheckLaunchNames(launch))
        lines.push_back(f.section + " " + f.key + ": " + f.text);
    const std::vector<std::string> expected = {
        "[DEFAULT] copytraget2: not a key of the launch configuration; no run reads it; did you mean copytarget2?",
        "[DEFAULT] Copy4: the run never reads it: its copy list ends at the missing copy3",
        "[defualt] : not a section of the launch configuration; no run reads it; did you mean [default]?",
        "[win] lanch: not a key of the launch configuration; no run reads it; did you mean launch?",
        "[win] copy05: not a key of the launch configuration; no run reads it; did you mean copy5?",
        "[win] zzzzzzzz: not a key of the launch configuration; no run reads it",
        "[wx6] copytarget9: the run never reads it: its copy list ends at the missing copy3",
    };
    EXPECT_EQ(lines, expected);

    // The second spelling IniFile draws no finding, nor does the known section [wx6] for being
    // empty.
    const std::vector<IniSection> data = {{"default", {"inifile", "IniFile", "infile"}}, {"wx6", {}}, {"wni", {}}};
    lines.clear();
    for (const NameFinding& f : CheckSetupDataNames(data))
        lines.push_back(f.section + " " + f.key + ": " + f.text);
    const std::vector<std::string> expectedData = {
        "[default] infile: not a key of the setup data file; no run reads it; did you mean inifile?",
        "[wni] : not a section of the setup data file; no run reads it; did you mean [win]?",
    };
    EXPECT_EQ(lines, expectedData);
}

// Help and version requests win over errors in the other words. In "--staging --version" the
// second word is not taken as the folder's value, or the version request would be lost.
TEST(DepotCheckArgs, HelpVersionAndJson)
{
    const std::pair<std::vector<std::string>, Request> requests[] = {
        {{"--help"}, Request::kHelp},
        {{"-h"}, Request::kHelp},
        {{"--version"}, Request::kVersion},
        // Alone or among anything else, even what would be bad usage.
        {{"--bogus", "Z:\\a", "Z:\\b", "--help"}, Request::kHelp},
        {{"--staging", "--version"}, Request::kVersion},
        {{"--json", "Z:\\depot"}, Request::kCheck},
    };
    for (const auto& [words, request] : requests) {
        const ParsedArgs parsed = ParseCheckArgs(words);
        EXPECT_TRUE(parsed.ok) << testing::PrintToString(words) << parsed.error;
        EXPECT_EQ(parsed.request, request) << testing::PrintToString(words);
    }
    EXPECT_TRUE(ParseCheckArgs({"--json", "Z:\\depot"}).args.json);
    EXPECT_FALSE(ParseCheckArgs({"Z:\\depot"}).args.json);
    EXPECT_NE(Usage().find("--json"), std::string::npos);
    EXPECT_NE(Usage().find("--version"), std::string::npos);
}

// "--option=value" as well as "--option value"; an '=' in the depot's own
// name is the name's.
TEST(DepotCheckArgs, ValuesAfterAnEqualsSign)
{
    // The program name given without an extension gets ".exe".
    const ParsedArgs joined = ParseCheckArgs({"--exe-name=install", "--staging=C:\\T\\_setup1", "Z:\\a=b"});
    ASSERT_TRUE(joined.ok) << joined.error;
    EXPECT_EQ(joined.args.exeName, "install.exe");
    EXPECT_EQ(joined.args.staging, "C:\\T\\_setup1");
    EXPECT_EQ(joined.args.depot, "Z:\\a=b");
    // An option that needs a value refuses an empty one, and a plain switch such as --json refuses
    // to be given one.
    EXPECT_FALSE(ParseCheckArgs({"--exe-name=", "Z:\\a"}).ok);
    EXPECT_FALSE(ParseCheckArgs({"--json=yes", "Z:\\a"}).ok);

    const ParsedArgs timeout = ParseCheckArgs({"--timeout=5", "--strict", "Z:\\a"});
    ASSERT_TRUE(timeout.ok) << timeout.error;
    EXPECT_EQ(timeout.args.timeoutSeconds, 5u);
    EXPECT_TRUE(timeout.args.strict);
    // Zero is refused as a timeout, not taken as "no limit".
    EXPECT_FALSE(ParseCheckArgs({"--timeout=0", "Z:\\a"}).ok);
    EXPECT_FALSE(ParseCheckArgs({"--strict=yes", "Z:\\a"}).ok);
    // The seal manifest's file, in both forms; never taken for the depot.
    for (const auto& words : {std::vector<std::string>{"--seal-manifest", "Z:\\s.txt", "Z:\\a"},
                              std::vector<std::string>{"--seal-manifest=Z:\\s.txt", "Z:\\a"}}) {
        const ParsedArgs sealing = ParseCheckArgs(words);
        ASSERT_TRUE(sealing.ok) << sealing.error;
        EXPECT_EQ(sealing.args.sealManifest, "Z:\\s.txt");
        EXPECT_EQ(sealing.args.depot, "Z:\\a");
    }
    // The option stands last with no value after it, which is an error even though the depot was
    // given.
    EXPECT_FALSE(ParseCheckArgs({"Z:\\a", "--seal-manifest"}).ok);
    EXPECT_TRUE(ParseCheckArgs({"Z:\\a"}).args.sealManifest.empty());
}

// A usage error says what was wrong and where the options are, in two lines,
// not the whole usage text again.
TEST(DepotCheckArgs, UsageErrorIsShort)
{
    // The parser's error holds only the reason and the offending word; UsageError adds the
    // program's name and the hint.
    EXPECT_EQ(UsageError(ParseCheckArgs({"--bogus", "Z:\\a"}).error),
              "depotcheck: unknown option: --bogus\n(depotcheck --help lists the options)\n");
}

} // namespace
