// The real setup.exe: what the driver does before any preparation.
#include <gtest/gtest.h>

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

} // namespace
