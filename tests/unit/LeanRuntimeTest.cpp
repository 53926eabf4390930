// setup.exe's own versions of the C++ runtime's throw helpers and terminate
// handler (lean/LeanRuntime.cpp), run in leanprobe.exe, against the library's
// own in this program: the same faults give the same exception texts, and an
// exception that escapes still ends the process with a failure.
#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "LibraryFaults.h"
#include "TestSupport.h"

using namespace testing_support;

namespace {

std::string Probe()
{
    return "\"" + BinDir() + "\\leanprobe.exe\"";
}

TEST(LeanRuntime, LibraryFaultsSayWhatTheLibrarySays)
{
    volatile std::size_t size = 3;
    const std::vector<std::string> library = library_faults::Run(size);
    // The library's texts, so that the comparison below is not of two blanks.
    EXPECT_EQ(library.front(),
              "substr past the end: exception basic_string::substr: __pos (which is 5) > this->size() (which is 3)");
    EXPECT_EQ(library.back(), "memory that runs out: bad_alloc std::bad_alloc");

    std::string output;
    const ProcessResult result = RunProcessWithOutput(Probe() + " faults", output);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.exitCode, 0u);
    std::vector<std::string> lean;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lean.push_back(line);
    }
    EXPECT_EQ(lean, library);
}

TEST(LeanRuntime, AnExceptionThatEscapesEndsTheProcessWithAFailure)
{
    std::string output;
    const ProcessResult result = RunProcessWithOutput(Probe() + " escape", output);
    ASSERT_TRUE(result.started);
    EXPECT_FALSE(result.timedOut);
    EXPECT_NE(result.exitCode, 0u);
    // The library's handler would name the exception here; ours only aborts.
    EXPECT_EQ(output.find("terminate called"), std::string::npos) << output;
}

} // namespace
