// Launch keys overridden on the command line: only a whole option name counts.
#include <gtest/gtest.h>

#include "Depot.h"
#include "StubPayload.h"

using namespace testing_support;
using e2e::Depot;

namespace {

// The tree a full unpack must leave, in the form Snapshot returns: path below the folder to
// content. Comparing the two maps catches a missing, extra or changed file at once.
std::map<std::string, std::string> PayloadFiles()
{
    std::map<std::string, std::string> files;
    for (const auto& file : stub::JrePayload())
        files[file.path] = file.content;
    return files;
}

// Empty when the launcher left no "cmdline" entry. An empty line passes every "not found" check,
// so each test also looks for "keep", which proves that a command line was recorded.
std::string LauncherCmdLine(const std::string& staging)
{
    const auto result = Depot::LauncherResult(staging + "\\launcher");
    const auto found = result.find("cmdline");
    return found == result.end() ? std::string() : found->second;
}

TEST(Override, JreTargetIsNotReadAsJre)
{
    Depot depot;
    depot.AddStandard();
    depot.WriteConfig("jre=jre/win/jre.exe\r\nlaunch=launcher/launch.exe\r\ncopy1=launcher\r\n");
    // With -wait the launcher's own exit code becomes the run's, so 7 shows that the launcher was
    // started and waited for.
    depot.Write("launcher\\launch.stub.ini", "[stub]\r\nexit_code=7\r\n");

    // "-jre" must not be found inside "-jretarget" (which would name the
    // package "target" and leave "rt" behind for the launcher).
    EXPECT_EQ(depot.Run("-quiet -wait -jretarget rt keep").Signed(), 7);
    const std::string staging = depot.StagingDir();
    EXPECT_EQ(e2e::Snapshot(staging + "\\rt"), PayloadFiles());
    EXPECT_FALSE(Exists(staging + "\\jre"));
    const std::string cmdLine = LauncherCmdLine(staging);
    EXPECT_EQ(cmdLine.find("jretarget"), std::string::npos) << cmdLine;
    // The spaces matter: a bare "rt" would also match inside "-startuplocation", which the
    // launcher is given after the passed-on words. Those later options also put a space after
    // "keep".
    EXPECT_EQ(cmdLine.find(" rt "), std::string::npos) << cmdLine;
    EXPECT_NE(cmdLine.find(" keep "), std::string::npos) << cmdLine;
}

TEST(Override, Copy1IsNotFoundInsideCopy10)
{
    Depot depot;
    depot.AddStandard();
    // The launcher comes through copy2, so overriding copy1 and copy10 leaves it in place.
    std::string keys = "jre=jre/win/jre.exe\r\nlaunch=launcher/launch.exe\r\ncopy1=docs/f1.txt\r\ncopy2=launcher\r\n";
    for (int n = 3; n <= 10; ++n)
        keys += "copy" + std::to_string(n) + "=docs/f" + std::to_string(n) + ".txt\r\n";
    depot.WriteConfig(keys);
    // Each file holds its own name, so the staged content tells which source it came from. Only
    // the command line names "one" and "ten".
    for (const char* name : {"f1", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "one", "ten"})
        depot.Write(std::string("docs\\") + name + ".txt", name);
    depot.Write("launcher\\launch.stub.ini", "[stub]\r\nexit_code=7\r\n");

    // "-copy10" stands first, so a plain text search for "-copy1" would stop there and miss the
    // real one.
    EXPECT_EQ(depot.Run("-quiet -wait -copy10 docs/ten.txt -copy1 docs/one.txt keep").Signed(), 7);
    const std::string staging = depot.StagingDir();
    const auto docs = e2e::Snapshot(staging + "\\docs");
    // No f1.txt or f10.txt: an override replaces the configured value and does not add to it.
    EXPECT_EQ(docs, (std::map<std::string, std::string>{{"f3.txt", "f3"},
                                                        {"f4.txt", "f4"},
                                                        {"f5.txt", "f5"},
                                                        {"f6.txt", "f6"},
                                                        {"f7.txt", "f7"},
                                                        {"f8.txt", "f8"},
                                                        {"f9.txt", "f9"},
                                                        {"one.txt", "one"},
                                                        {"ten.txt", "ten"}}));
    // Both overrides were used up; the rest goes on to the launcher.
    const std::string cmdLine = LauncherCmdLine(staging);
    EXPECT_EQ(cmdLine.find("copy"), std::string::npos) << cmdLine;
    EXPECT_NE(cmdLine.find(" keep "), std::string::npos) << cmdLine;
}

} // namespace
