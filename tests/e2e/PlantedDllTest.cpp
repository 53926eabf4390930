// An elevated setup.exe started from a download folder: a DLL planted there
// under the name of a system DLL that is not one of the known DLLs must never
// be loaded into it. CTest runs these cases with WINEDLLOVERRIDES
// "comctl32=n,b", with which Wine searches for the DLL the way Windows does for
// a DLL that is not a known one: the program's own folder first. Wine reads it
// from the Linux environment of the process that started the programs, not
// from the environment block a program hands to CreateProcess.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Depot.h"

using namespace testing_support;
using e2e::Depot;

namespace {

TEST(PlantedDll, IsLoadedByAProgramThatImportsIt)
{
    // The control case: without it a missing marker would prove nothing.
    Depot depot;
    depot.CopyBin("planted.dll", "comctl32.dll");
    depot.CopyBin("plantimporter.exe", "importer.exe");
    const auto result = RunProcess("\"" + depot / "importer.exe" + "\"");
    ASSERT_TRUE(result.started);
    EXPECT_TRUE(Exists(depot / "comctl32.dll.loaded")) << "WINEDLLOVERRIDES must hold comctl32=n,b";
}

struct Mode {
    const char* name;
    const char* args;
    bool needsDisplay;
};

void PrintTo(const Mode& mode, std::ostream* out)
{
    *out << mode.name;
}

class PlantedDllBesideSetup : public testing::TestWithParam<Mode> {};

TEST_P(PlantedDllBesideSetup, IsNeverLoadedAndTheRunSucceeds)
{
    const Mode& mode = GetParam();
    if (mode.needsDisplay && std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "the dialog needs the test run's display";
    Depot depot;
    depot.AddStandard();
    depot.WriteConfig("jre=jre/win/jre.exe\r\nlaunch=launcher/launch.exe\r\ncopy1=launcher\r\n");
    depot.Write("launcher\\launch.stub.ini", "[stub]\r\nexit_code=7\r\n");
    depot.CopyBin("planted.dll", "comctl32.dll");

    const auto result = depot.Run(mode.args);
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(Exists(depot / "comctl32.dll.loaded")) << "the planted DLL ran inside setup.exe";
    EXPECT_EQ(result.Signed(), 7) << "the launcher's exit code";
    const std::string staging = depot.StagingDir();
    ASSERT_FALSE(staging.empty());
    EXPECT_TRUE(Exists(staging + "\\launcher\\launch.result.txt")) << "the launcher did not run";
}

INSTANTIATE_TEST_SUITE_P(Modes, PlantedDllBesideSetup,
                         testing::Values(Mode{"Quiet", "-quiet -wait", false}, Mode{"Dialog", "-wait", true}),
                         [](const testing::TestParamInfo<Mode>& info) { return std::string(info.param.name); });

} // namespace
