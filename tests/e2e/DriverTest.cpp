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
    EXPECT_EQ(RecordLines(ReadLogRecords(log)),
              (std::vector<std::string>{"WARNING: EnvCalls::GetTemp::invalid=",
                                        "INFO: CStartupApp::InitInstance::param=-quiet -wait -applogloc \"" + log +
                                            "\"",
                                        "INFO: CStartupApp::ExitInstance=-107"}));
}

} // namespace
