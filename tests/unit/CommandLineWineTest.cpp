// The argv oracle against the real thing: the stand-in launcher, a mingw
// program on msvcrt, started under Wine with each exact command line, reports
// the arguments its C runtime made of it.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "CommandLineCases.h"
#include "TestSupport.h"
#include "core/CommandLine.h"

using namespace testing_support;

namespace {

using command_line_cases::Argv;

class RealArgv : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(::CopyFileA((BinDir() + "\\launcherstub.exe").c_str(), m_exe.c_str(), FALSE)); }

    // The argv the launcher reported for this exact command line.
    Argv Run(const std::string& line) const
    {
        ::DeleteFileA((m_dir / "launch.result.txt").c_str());
        const auto result = RunProcess(line);
        EXPECT_TRUE(result.started) << line;
        std::map<std::string, std::string> values;
        std::istringstream in(ReadFile(m_dir / "launch.result.txt"));
        for (std::string row; std::getline(in, row);) {
            const auto eq = row.find('=');
            if (eq != std::string::npos)
                values[row.substr(0, eq)] = row.substr(eq + 1);
        }
        Argv argv;
        const int argc = values.count("argc") ? std::stoi(values["argc"]) : -1;
        for (int i = 0; i < argc; ++i)
            argv.push_back(values["argv." + std::to_string(i)]);
        return argv;
    }

    TempDir m_dir;
    const std::string m_exe = m_dir / "launch.exe";
};

TEST_F(RealArgv, WineSplitsAsTheOracleSays)
{
    for (const auto& c : command_line_cases::Cases()) {
        const std::string line = "\"" + m_exe + "\" " + c.args;
        Argv expected{m_exe};
        expected.insert(expected.end(), c.wine.begin(), c.wine.end());
        EXPECT_EQ(core::SplitCommandLine(line, core::ArgvRules::kWine), expected) << c.name;
        EXPECT_EQ(Run(line), expected) << c.name;
    }
}

TEST_F(RealArgv, ProgramNameAsWineReadsIt)
{
    // The program name by the general rules: quotes inside it join the text.
    for (const std::string& line : {m_exe + " a", "\"" + m_exe + "\"tail b", "\"" + m_exe + "\"\"\" x"})
        EXPECT_EQ(Run(line), core::SplitCommandLine(line, core::ArgvRules::kWine)) << line;
}

} // namespace
