// The real setup.exe: what the driver does before any preparation.
#include <gtest/gtest.h>

#include "Depot.h"
#include "TestSupport.h"

using namespace testing_support;

namespace {

TEST(Driver, NoTempLocationExitsWithMinus107)
{
    TempDir dir;
    const std::string log = dir / "run.log";
    const auto result = RunProcess("\"" + BinDir() + "\\setup.exe\" -quiet -wait -applogloc \"" + log + "\"",
                                   {{"TMP", std::nullopt}, {"TEMP", std::nullopt}});
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.Signed(), -107);
    EXPECT_EQ(
        RecordLines(ReadLogRecords(log)),
        (std::vector<std::string>{"WARNING: EnvCalls::GetTemp::invalid=",
                                  "INFO: CStartupApp::InitInstance::param=-quiet -wait -applogloc \"" + log + "\"",
                                  "INFO: CStartupApp::ExitInstance=-107"}));
}

TEST(Driver, NoTempLocationLogsOnlyTheHeaderAndTwoRecords)
{
    TempDir dir;
    const auto result = RunProcess("\"" + BinDir() + "\\setup.exe\" -quiet",
                                   {{"TMP", std::nullopt}, {"TEMP", std::nullopt}, {"USERPROFILE", dir.Path()}});
    EXPECT_EQ(result.Signed(), -107);
    // The default log: the program's name and the time stamp, under the profile.
    const std::string folder = dir / "AppData\\Local\\Vorn\\VornTeldar";
    WIN32_FIND_DATAA entry;
    HANDLE find = ::FindFirstFileA((folder + "\\setup_*.log").c_str(), &entry);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    ::FindClose(find);
    const std::string log = folder + "\\" + entry.cFileName;
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("\r\nBootstrap started.... \r\npath= " + folder + "\r\nlogfile= " + log + "\r\n"),
              std::string::npos);
    EXPECT_EQ(RecordLines(ReadLogRecords(log)),
              (std::vector<std::string>{"INFO: CStartupApp::InitInstance::param=-quiet",
                                        "INFO: CStartupApp::ExitInstance=-107"}));
}

// "/?" and its kin: the options in a box (none here: -nomessage), the start and
// end records, exit code 0, and nothing staged or launched, in a depot where a
// run would do both. Any other word beside them makes it a run as usual.
TEST(Driver, HelpRequestShowsTheOptionsAndRunsNothing)
{
    const struct {
        const char* args;
        bool help;
    } cases[] = {
        {"/? -nomessage", true},
        {"-? -nomessage", true},
        {"-HELP -nomessage -quiet", true},
        {"-nomessage /? -applogloc \"LOGFILE\"", true},
        {"/? -nomessage -quiet -quiet", false},
        {"/? -nomessage -quiet -wait", false},
        {"-nomessage -quiet -applogloc /?", false},
        {"-nomessage -quiet -helpme", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        e2e::Depot depot;
        depot.AddStandard();
        std::string args = c.args;
        const std::string named = depot.Root() + "\\named.log";
        const bool namedLog = args.find("LOGFILE") != std::string::npos;
        if (namedLog)
            args.replace(args.find("LOGFILE"), 7, named);
        const e2e::BoxWatch boxes("setup.exe");
        const auto result = depot.Run(args);
        ASSERT_TRUE(result.started);
        EXPECT_EQ(boxes.Seen(), "");
        std::vector<LogRecord> log = namedLog ? ReadLogRecords(named) : depot.Log();
        // A named log also holds the temp folder's record of the parse, before "param".
        if (namedLog && !log.empty() && log.front().tag == "EnvCalls::GetTemp::TMP")
            log.erase(log.begin());
        if (c.help) {
            EXPECT_EQ(result.Signed(), 0);
            EXPECT_TRUE(depot.StagingDirs().empty());
            ASSERT_EQ(log.size(), 4u) << ::testing::PrintToString(RecordLines(log));
            EXPECT_EQ(RecordLines(log)[0], "INFO: CStartupApp::InitInstance::param=" + args);
            EXPECT_EQ(log[1].tag, "CStartupApp::InitInstance::help");
            EXPECT_NE(log[1].value.find("-applogloc <file>"), std::string::npos);
            EXPECT_EQ(RecordLines(log)[2], "INFO: CStartupApp::InitInstance=0");
            EXPECT_EQ(RecordLines(log)[3], "INFO: CStartupApp::ExitInstance=0");
        } else {
            // A run as today: the depot is staged and its launcher started.
            EXPECT_EQ(depot.StagingDirs().size(), 1u);
            for (const LogRecord& record : log)
                EXPECT_NE(record.tag, "CStartupApp::InitInstance::help");
        }
    }
}

} // namespace
