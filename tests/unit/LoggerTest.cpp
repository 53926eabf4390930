// The log file: its header, its records and where it goes.
#include <gtest/gtest.h>

#include "RunState.h"
#include "TestSupport.h"
#include "log/LogFolder.h"
#include "sys/EnvCalls.h"
#include "win/Utf.h"

using namespace testing_support;

namespace {

// Runs the logger and the environment helpers around it against a scratch folder, then judges them
// by the bytes or the parsed records on disk. The log path is state of the whole process, so a
// test points it at its own file with ResetRunState(path) or clears it with ResetRunState().
// Logger::Init then writes the header, and the Info, Warning and Error calls add the records.
// Because that state outlives a test, it is cleared again after each one.
class LoggerTest : public ::testing::Test {
protected:
    // Runs before dir is destroyed, so a hold on a log folder inside it is let go first.
    void TearDown() override { ResetRunState(); }
    TempDir dir;
};

TEST_F(LoggerTest, HeaderAndRecordsAreCrlfLinesOnDisk)
{
    const std::string log = dir / "logs\\deeper\\run.log";
    ResetRunState(log);
    Logger::Init("Bootstrap");
    Logger::Info("Startup::SRun::Start::platform", "wx6");
    Logger::Error("ExeProc::ExeandWait::CreateProcess", 5);
    Logger::Warning("W::x", "a=b");
    Logger::Info("L", static_cast<long>(-3));
    Logger::Info("Big", static_cast<std::int64_t>(5000000000LL));

    const std::string text = ReadFile(log);
    std::vector<std::string> lines;
    size_t start = 0;
    // When the loop ends, start is just behind the last CRLF; if that is also the text's size, no
    // unfinished line follows.
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    EXPECT_EQ(start, text.size()) << "every line ends with CRLF";
    // Four header lines, then a time line and a text line for each of the five records: 4 + 5 * 2
    // = 14.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_TRUE(IsTimeLine(lines[0])) << lines[0];
    EXPECT_EQ(lines[1], "Bootstrap started.... ");
    EXPECT_EQ(lines[2], "path= " + dir / "logs\\deeper");
    EXPECT_EQ(lines[3], "logfile= " + log);
    const char* expected[] = {"INFO: Startup::SRun::Start::platform=wx6", "ERROR: ExeProc::ExeandWait::CreateProcess=5",
                              "WARNING: W::x=a=b", "INFO: L=-3", "INFO: Big=5000000000"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(IsTimeLine(lines[4 + 2 * i])) << lines[4 + 2 * i];
        EXPECT_EQ(lines[5 + 2 * i], expected[i]);
    }
}

// Whichever way the run's elevation is told, the folder is held from the
// header on: no other program renames it away between records.
TEST_F(LoggerTest, TheLogFolderIsHeldBetweenRecords)
{
    // A failed ASSERT leaves the test early; the destructor still puts the saved query back for
    // the tests that follow.
    struct Restore {
        Logger::ElevationQuery saved = Logger::g_runIsElevated;
        ~Restore() { Logger::g_runIsElevated = saved; }
    } restore;
    for (const bool elevated : {true, false}) {
        // The unary plus turns both lambdas into function pointers, so the two branches have one
        // type.
        Logger::g_runIsElevated = elevated ? +[] { return true; } : +[] { return false; };
        const std::string folder = dir / (elevated ? "elevated\\logs" : "user\\logs");
        ResetRunState(folder + "\\run.log");
        Logger::Init("Bootstrap");
        Logger::Info("first", "record");
        const std::wstring from = win::ToWide(folder);
        const std::wstring to = win::ToWide(folder + "-moved");
        EXPECT_FALSE(::MoveFileExW(from.c_str(), to.c_str(), 0)) << elevated;
        Logger::Info("second", "record");
        const auto records = ReadLogRecords(folder + "\\run.log");
        // The header that Init wrote is not counted: only the two Info calls are records.
        ASSERT_EQ(records.size(), 2u) << elevated;
        EXPECT_EQ(records[1].tag, "second");
        ResetRunState();
        // The same move now works, which shows that the refusal above came from the hold and not
        // from a bad path.
        EXPECT_TRUE(::MoveFileExW(from.c_str(), to.c_str(), 0)) << "let go: " << elevated;
    }
}

TEST_F(LoggerTest, TimeLineIsAsctimeWithZeroPaddedDay)
{
    const std::string line = EnvCalls::GetTimeText();
    ASSERT_EQ(line.size(), 25u);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_TRUE(IsTimeLine(line.substr(0, 24))) << line;
    // Weekday, month and their blanks fill 0 to 7, so index 8 is the first digit of the day: '0'
    // on the fifth of a month, never a blank.
    EXPECT_NE(line[8], ' ');
}

TEST_F(LoggerTest, ValueWithLineFeedsSpreadsOverLines)
{
    const std::string log = dir / "run.log";
    ResetRunState(log);
    Logger::Info("MessageDisplay", "first\n second\n");
    Logger::Info("next", 1);
    const auto records = ReadLogRecords(log);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].value, "first\n second\n");
    EXPECT_EQ(records[1].tag, "next");
    // Each line feed in the value becomes CRLF and the record adds its own line end, so a value
    // ending in a line feed leaves an empty line.
    EXPECT_NE(ReadFile(log).find("first\r\n second\r\n\r\n"), std::string::npos);
}

TEST_F(LoggerTest, NoLogPathDropsRecords)
{
    ResetRunState();
    Logger::Info("dropped", "x"); // must not crash or create anything
    EXPECT_TRUE(Logger::LogFile.empty());
}

TEST_F(LoggerTest, BareFileNameGetsNoHeaderButRecordsGoToTheCurrentFolder)
{
    // Put back before the checks below, so that the process no longer stands in the scratch folder
    // when the test ends.
    const std::string previous = CurrentDir();
    ASSERT_TRUE(::SetCurrentDirectoryA(dir.Path().c_str()));
    ResetRunState("bare.log");
    Logger::Init("Bootstrap");
    Logger::Info("tag", "value");
    ::SetCurrentDirectoryA(previous.c_str());

    const std::string text = ReadFile(dir / "bare.log");
    EXPECT_EQ(text.find("started"), std::string::npos);
    EXPECT_NE(text.find("INFO: tag=value\r\n"), std::string::npos);
}

TEST_F(LoggerTest, AppLogLocSettlesTheLogOncePerRun)
{
    const std::string log = dir / "new\\folder\\a.log";
    ResetRunState();
    DataControl first("-applogloc \"" + log + "\"");
    EXPECT_EQ(Logger::LogFile, log);
    DataControl second("-applogloc \"" + dir / "other.log" + "\"");
    // The second parse names another file, but the path settled by the first one holds until
    // ResetRunState.
    EXPECT_EQ(Logger::LogFile, log);
    Logger::Init("Bootstrap");
    EXPECT_NE(ReadFile(log).find("logfile= " + log + "\r\n"), std::string::npos);
}

TEST_F(LoggerTest, AppDataFolderFollowsTheWindowsVersion)
{
    EXPECT_EQ(EnvCalls::AppDataDirFor("C:\\Users\\u", 6), "C:\\Users\\u\\AppData\\Local\\Vorn\\VornTeldar");
    EXPECT_EQ(EnvCalls::AppDataDirFor("C:\\Users\\u", 10), "C:\\Users\\u\\AppData\\Local\\Vorn\\VornTeldar");
    EXPECT_EQ(EnvCalls::AppDataDirFor("C:\\P", 5), "C:\\P\\Local Settings\\Application Data\\Vorn\\VornTeldar");
    // A version of 0 takes the same branch as 5, the older folder layout.
    EXPECT_EQ(EnvCalls::AppDataDirFor("C:\\P", 0), "C:\\P\\Local Settings\\Application Data\\Vorn\\VornTeldar");
    EXPECT_GE(EnvCalls::GetWinVerNum(7), 6.0);
}

TEST_F(LoggerTest, DefaultLogFileNameIsProgramNameAndUnpaddedStamp)
{
    const std::string name = EnvCalls::GetLogFileName();
    EXPECT_EQ(name.rfind("unit_tests_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".log");
    const std::string stamp = EnvCalls::GetTimeStamp();
    int y, mo, d, h, mi, s;
    ASSERT_EQ(std::sscanf(stamp.c_str(), "%d-%d-%d-%d.%d.%d", &y, &mo, &d, &h, &mi, &s), 6) << stamp;
    // Rebuilding the stamp from its numbers shows that nothing is padded: a "07" would be read as
    // 7 and come back as "7", which differs.
    EXPECT_EQ(stamp, std::to_string(y) + "-" + std::to_string(mo) + "-" + std::to_string(d) + "-" + std::to_string(h) +
                         "." + std::to_string(mi) + "." + std::to_string(s));
}

} // namespace
