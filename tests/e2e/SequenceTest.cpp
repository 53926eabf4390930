// The whole preparation in quiet mode: the real setup.exe on depots on disk.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Depot.h"
#include "StubPayload.h"

using namespace testing_support;
using e2e::Depot;

namespace {

constexpr char kStandardKeys[] = "jre=jre/win/jre.exe\r\n"
                                 "launch=launcher/launch.exe\r\n"
                                 "copy1=launcher\r\n"
                                 "copy2=docs/readme.txt\r\n"
                                 "copytarget2=docs/README-<VER>.txt\r\n";
constexpr char kReadme[] = "read me\r\n";

std::map<std::string, std::string> PayloadFiles()
{
    std::map<std::string, std::string> files;
    for (const auto& file : stub::JrePayload())
        files[file.path] = file.content;
    return files;
}

// A standard depot with the launcher told to exit with a code of its own.
void MakeStandard(const Depot& depot, const std::string& launcherSettings = "exit_code=7\r\n")
{
    depot.AddStandard();
    depot.WriteConfig(kStandardKeys, "VER=2.4\r\n");
    depot.Write("docs\\readme.txt", kReadme);
    depot.Write("launcher\\launch.stub.ini", "[stub]\r\n" + launcherSettings);
}

std::string ExpectedTail(const Depot& depot, const std::string& staging)
{
    return " -templocation \"" + staging + "\" -startuplocation \"" + depot.Dir() + "\"";
}

TEST(Sequence, QuietRunStagesEverythingAndReturnsTheLaunchersCode)
{
    Depot depot;
    MakeStandard(depot);

    const auto result = depot.Run("-quiet -wait extra/arg");
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.Signed(), 7);

    const std::string staging = depot.StagingDir();
    ASSERT_FALSE(staging.empty());
    // The runtime lands where the package's own folder puts it under the staging folder.
    EXPECT_EQ(e2e::Snapshot(staging + "\\jre\\win"), PayloadFiles());
    EXPECT_EQ(ReadFile(staging + "\\docs\\README-2.4.txt"), kReadme);
    EXPECT_EQ(ReadFile(staging + "\\launcher\\launch.exe"), ReadFile(BinDir() + "\\launcherstub.exe"));

    const auto launcher = Depot::LauncherResult(staging + "\\launcher");
    EXPECT_EQ(launcher.at("cmdline"), "\"" + staging + "\\launcher\\launch.exe\" -quiet  extra\\arg -cleandir \"" +
                                          staging + "\"" + ExpectedTail(depot, staging));
    EXPECT_EQ(launcher.at("show"), "0");  // started hidden

    // The size query and the unpack, both with the package's path quoted.
    EXPECT_EQ(ReadFile(depot / "jre\\win\\jre.calls.txt"),
              "\"" + depot / "jre\\win\\jre.exe" + "\" -z\n\"" + depot / "jre\\win\\jre.exe" + "\" -d \"" + staging +
                  "\\jre\\win\"\n");

    const std::int64_t copied = static_cast<std::int64_t>(
        ReadFile(BinDir() + "\\launcherstub.exe").size() + ReadFile(depot / "launcher\\launch.stub.ini").size() +
        std::string(kReadme).size());
    const std::string logDir = depot.Root() + "\\profile\\AppData\\Local\\Vorn\\VornTeldar";
    EXPECT_EQ(depot.LogLines(),
              (std::vector<std::string>{
                  "INFO: CStartupApp::InitInstance::param=-quiet -wait extra/arg",
                  "INFO: CStartupApp::InitInstance::log location=" + logDir,
                  "INFO: EnvCalls::GetTemp::TMP=" + depot.Temp(),
                  "INFO: Startup::SRun::Start::setup_loc=" + staging,
                  "INFO: Startup::SRun::Start::platform=win",
                  "INFO: Startup::SRun::Start::inifile=" + depot / "Teldar.ini",
                  "INFO: Startup::SRun::Start::jre-attribute=32",
                  "INFO: Startup::SRun::Start::jre-location=" + depot / "jre\\win\\jre.exe",
                  "INFO: ExeProc::CreateChildProcess::GetExitCodeProcess=0",
                  "INFO: Startup::SRun::Start::Jresize=" + std::to_string(stub::JrePayloadSize()),
                  "INFO: Startup::SRun::Start::size=" + std::to_string(stub::JrePayloadSize() + copied),
                  "INFO: ExeProc::ExeandWait::GetExitCodeProcess=0",
                  "INFO: outputparam=-console",
                  "INFO: ExeProc::ExeandWait::GetExitCodeProcess=7",
                  "INFO: CStartupApp::InitInstance=7",
                  "INFO: CStartupApp::ExitInstance=7",
              }));
}

TEST(Sequence, LauncherCommandCarriesThePassedOnArgumentsAndTheAppendedOptions)
{
    const struct {
        const char* args;
        const char* passedOn;  // what follows the launcher's path
        const char* consoleRecord;
    } cases[] = {
        {"-quiet -wait -noconsole", " -quiet -noconsole -cleandir \"{S}\"", "INFO: nooutputparam=-noconsole"},
        {"-quiet -wait -nocleanup", " -quiet -nocleanup", "INFO: outputparam=-console"},
        {"-QUIET -Wait -nomessage -console -jrehome \"C:/a b\" -autorun -cleandir X -javaoptions -Xmx1g u/v",
         " -QUIET      -javaoptions -Xmx1g u\\v -cleandir \"{S}\"", "INFO: outputparam=-console"},
        // Launch keys given on the command line are consumed, not passed on.
        {"-quiet -wait -launch launcher/launch.exe -copy2 docs/readme.txt keep", " -quiet  keep -cleandir \"{S}\"",
         "INFO: outputparam=-console"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Depot depot;
        MakeStandard(depot, "exit_code=0\r\n");
        const auto result = depot.Run(c.args);
        EXPECT_EQ(result.Signed(), 0);
        const std::string staging = depot.StagingDir();
        std::string passedOn = c.passedOn;
        if (const auto at = passedOn.find("{S}"); at != std::string::npos)
            passedOn.replace(at, 3, staging);
        EXPECT_EQ(Depot::LauncherResult(staging + "\\launcher").at("cmdline"),
                  "\"" + staging + "\\launcher\\launch.exe\"" + passedOn + ExpectedTail(depot, staging));
        const auto lines = depot.LogLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.consoleRecord), lines.end());
    }
}

TEST(Sequence, JreTargetChoosesTheUnpackFolder)
{
    Depot depot;
    MakeStandard(depot);
    depot.WriteConfig(std::string(kStandardKeys) + "jretarget=rt\r\n", "VER=2.4\r\n");
    EXPECT_EQ(depot.Run("-quiet -wait").Signed(), 7);
    const std::string staging = depot.StagingDir();
    EXPECT_EQ(e2e::Snapshot(staging + "\\rt"), PayloadFiles());
    EXPECT_FALSE(Exists(staging + "\\jre"));
}

TEST(Sequence, DepotUnderAFolderWithBlanks)
{
    Depot depot("Program Files\\My Depot");
    MakeStandard(depot);
    EXPECT_EQ(depot.Run("-quiet -wait").Signed(), 7);
    const auto lines = depot.LogLines();
    const std::string sizeLine = "INFO: Startup::SRun::Start::Jresize=" + std::to_string(stub::JrePayloadSize());
    EXPECT_NE(std::find(lines.begin(), lines.end(), sizeLine), lines.end());
    EXPECT_EQ(e2e::Snapshot(depot.StagingDir() + "\\jre\\win"), PayloadFiles());
}

TEST(Sequence, DepotAtADriveRoot)
{
    // The test run maps M: onto a scratch folder of the build.
    const std::string root = "M:";
    if (::GetDriveTypeA("M:\\") == DRIVE_NO_ROOT_DIR)
        GTEST_SKIP() << "drive M: is not mapped";
    Depot depot;
    MakeStandard(depot);
    ClearFolder(root);  // what an earlier run left
    for (const auto& [path, content] : e2e::Snapshot(depot.Dir()))
        WriteFile(root + "\\" + path, content);

    const auto result = RunProcess(root + "\\setup.exe -quiet -wait", {{"TMP", depot.Temp()},
                                                                       {"TEMP", depot.Temp()},
                                                                       {"USERPROFILE", depot.Root() + "\\profile"}});
    EXPECT_EQ(result.Signed(), 7);
    const std::string staging = depot.StagingDir();
    const std::string cmdline = Depot::LauncherResult(staging + "\\launcher").at("cmdline");
    // A bare drive is passed with its root backslash and without quotes.
    const std::string tail = " -startuplocation M:\\";
    EXPECT_EQ(cmdline.substr(cmdline.size() - tail.size()), tail) << cmdline;
    EXPECT_EQ(e2e::Snapshot(staging + "\\jre\\win"), PayloadFiles());
}

// The failures of the preparation: quiet mode exits with -200, the code the
// dialog gives them, and starts no launcher.
class Failure : public ::testing::Test {
protected:
    void ExpectFailedRun(const std::string& args)
    {
        const auto result = depot.Run(args);
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.Signed(), -200);
        lines = depot.LogLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "INFO: CStartupApp::InitInstance=-200");
        EXPECT_EQ(lines.back(), "INFO: CStartupApp::ExitInstance=-200");
        const std::string staging = depot.StagingDir();
        EXPECT_FALSE(Exists(staging + "\\launcher\\launch.result.txt"));
    }
    bool Logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    bool LoggedTag(const std::string& tag) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(tag) != std::string::npos; });
    }

    Depot depot;
    std::vector<std::string> lines;
};

TEST_F(Failure, NoSetupDataFile)
{
    MakeStandard(depot);
    ::DeleteFileA((depot / "setup.dat").c_str());
    ExpectFailedRun("-quiet -wait -nomessage");
    EXPECT_TRUE(Logged("ERROR: DataControl::GetSetupData::setup dat file is invalid: =" + depot / "setup.dat"));
    EXPECT_FALSE(LoggedTag("Startup::SRun::Start::inifile"));
}

TEST_F(Failure, LaunchConfigurationCannotBeOpened)
{
    MakeStandard(depot);
    depot.Write("setup.dat", "[default]\r\ninifile=missing.ini\r\n");
    ExpectFailedRun("-quiet -wait -nomessage");
    EXPECT_TRUE(Logged("WARNING: Startup::SRun::Start::Teldar.ini file is missing or cannot be opened.=" +
                       depot / "missing.ini"));
    EXPECT_TRUE(Logged("INFO: MessageDisplay=Given Java does not exist or imcomplete. "));
}

TEST_F(Failure, PackageMissingAndNotNamedOnTheCommandLine)
{
    MakeStandard(depot);
    ::DeleteFileA((depot / "jre\\win\\jre.exe").c_str());
    ExpectFailedRun("-quiet -wait -nomessage");
    EXPECT_TRUE(Logged("INFO: Startup::SRun::Start::jre-attribute=-1"));
    EXPECT_TRUE(Logged("WARNING: Startup::SRun::Start::Missing JAVARUNTIME property in the setup.dat for platform win.=" +
                       depot / "jre\\win\\jre.exe"));
    EXPECT_FALSE(LoggedTag("MessageDisplay"));  // this code has no text: no box, no record
}

TEST_F(Failure, PackageMissingAndNamedOnTheCommandLine)
{
    MakeStandard(depot);
    ExpectFailedRun("-quiet -wait -nomessage -jre jre/other/jre.exe");
    const std::string path = depot / "jre\\other\\jre.exe";
    EXPECT_TRUE(Logged("WARNING: Startup::SRun::Start::Unable to execute " + path +
                       ": jre.exe is missing or corrupt.=" + path));
    EXPECT_TRUE(Logged("INFO: MessageDisplay=Given Java does not exist or imcomplete. "));
}

TEST_F(Failure, NotEnoughSpace)
{
    MakeStandard(depot);
    depot.Write("jre\\win\\jre.stub.ini", "[stub]\r\nsize=9000000000000000000\r\n");
    ExpectFailedRun("-quiet -wait");
    EXPECT_TRUE(Logged("ERROR: Startup::SRun::Start::m_nospace=Not enough space."));
    // Nothing was unpacked: the package was only asked its size.
    EXPECT_EQ(ReadFile(depot / "jre\\win\\jre.calls.txt"), "\"" + depot / "jre\\win\\jre.exe" + "\" -z\n");
}

// On a volume of its own the free space holds still, so the check can be
// tried at its edge: a total equal to the free space is not enough.
TEST(Sequence, TotalEqualToTheFreeSpaceIsNotEnough)
{
    const char* volume = std::getenv("BOOT_SMALL_VOLUME");
    if (volume == nullptr)
        GTEST_SKIP() << "no small volume mounted for this run";
    ClearFolder(volume);
    ULARGE_INTEGER available, total, free;
    ASSERT_TRUE(::GetDiskFreeSpaceExA(volume, &available, &total, &free));

    for (const std::int64_t margin : {0, 1}) {
        SCOPED_TRACE(margin);
        Depot depot;
        MakeStandard(depot, "exit_code=0\r\n");
        depot.WriteConfig("jre=jre/win/jre.exe\r\nlaunch=launch.exe\r\n");
        const std::int64_t size = static_cast<std::int64_t>(free.QuadPart) - margin;
        depot.Write("jre\\win\\jre.stub.ini", "[stub]\r\nsize=" + std::to_string(size) + "\r\n");
        const auto result = depot.Run("-quiet -wait -nomessage -templocation \"" + std::string(volume) + "\"");
        const auto lines = depot.LogLines();
        const bool noSpace =
            std::find(lines.begin(), lines.end(), "ERROR: Startup::SRun::Start::m_nospace=Not enough space.") !=
            lines.end();
        EXPECT_EQ(noSpace, margin == 0);
        ClearFolder(volume);
        // With room to spare the run goes on and unpacks; the launcher named
        // here does not exist, so the launch itself fails with -1.
        EXPECT_EQ(result.Signed(), margin == 0 ? -200 : -1);
    }
}

TEST_F(Failure, PackageThatCannotRun)
{
    MakeStandard(depot);
    depot.Write("jre\\win\\jre.exe", "not a program");
    ExpectFailedRun("-quiet -wait");
    EXPECT_TRUE(LoggedTag("ERROR: ExeProc::JreSize::CreateChildProcess="));
    EXPECT_TRUE(Logged("INFO: Startup::SRun::Start::Jresize=-1"));
    EXPECT_TRUE(LoggedTag("ERROR: ExeProc::ExeandWait::CreateProcess="));
    EXPECT_TRUE(Logged("ERROR: Startup::SRun::Start::Decompress=Decompress JRE failed."));
}

TEST_F(Failure, NoStagingFolderCanBeMade)
{
    MakeStandard(depot);
    // A temp location that names a file: no folder can ever be made under it.
    const std::string file = depot.Root() + "\\not-a-folder";
    WriteFile(file, "x");
    ExpectFailedRun("-quiet -wait -templocation \"" + file + "\"");
    EXPECT_TRUE(Logged("ERROR: Startup::SRun::MakeSetupDir::no staging directory could be created under=" + file));
    EXPECT_TRUE(Logged("INFO: Startup::SRun::Start::setup_loc="));
}

// --- the launch ---

// A launcher that cannot be started fails the run with -1 whether or not the
// Bootstrap waits for it: an unattended install must not take it for a start.
TEST(Launch, LauncherThatCannotBeStartedGivesMinusOne)
{
    const struct {
        const char* args;
        const char* record;
    } cases[] = {
        {"-quiet -wait -nomessage", "ERROR: ExeProc::ExeandWait::CreateProcess=2"},
        {"-quiet -nomessage", "ERROR: ExeProc::ThreadProc::CreateProcess=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Depot depot;
        MakeStandard(depot);
        depot.WriteConfig("jre=jre/win/jre.exe\r\nlaunch=launcher/missing.exe\r\ncopy1=launcher\r\n");
        EXPECT_EQ(depot.Run(c.args).Signed(), -1);
        const auto lines = depot.LogLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.record), lines.end());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "INFO: CStartupApp::InitInstance=-1");
        EXPECT_EQ(lines.back(), "INFO: CStartupApp::ExitInstance=-1");
    }
}

// The launcher's line is the Bootstrap's own arguments and four paths: a long
// argument that the Bootstrap could still be given makes it too long to start.
// Wine would start the launcher with the line cut; it must not start at all.
TEST(Launch, LauncherCommandBeyondTheLimitIsRefused)
{
    const struct {
        const char* args;
        const char* tag;
    } cases[] = {
        {"-quiet -wait -nomessage -javaoptions ", "ERROR: ExeProc::ExeandWait::command line too long="},
        {"-quiet -nomessage ", "ERROR: ExeProc::execute::command line too long="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Depot depot;
        MakeStandard(depot);
        // The Bootstrap's own line stays within the limit.
        const std::string prefix = "\"" + depot / "setup.exe" + "\" " + c.args;
        const std::string longArg(32700 - prefix.size(), 'x');
        const auto result = depot.Run(c.args + longArg);
        EXPECT_EQ(result.Signed(), -1);

        const auto lines = depot.LogLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "INFO: CStartupApp::InitInstance::param=" + std::string(c.args) + longArg);
        const auto refused = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind(c.tag, 0) == 0;
        });
        ASSERT_NE(refused, lines.end());
        EXPECT_GT(std::stoi(refused->substr(std::string(c.tag).size())), 32767);
        EXPECT_EQ(lines.back(), "INFO: CStartupApp::ExitInstance=-1");
        ::Sleep(300);  // a launcher started after all would have written by now
        EXPECT_FALSE(Exists(depot.StagingDir() + "\\launcher\\launch.result.txt")) << "the launcher was started";
    }
}

// The unpack's exit code does not stop the run, but a non-zero one is on record.
TEST(Sequence, UnpackExitCodeIsRecordedAndTheRunGoesOn)
{
    const struct {
        const char* setting;
        const char* warning;  // nullptr: none
    } cases[] = {
        {"unpack_exit_code=0", nullptr},
        {"unpack_exit_code=3", "WARNING: Startup::SRun::Decompress::exit code=3"},
        {"unpack_exit_code=4294967295", "WARNING: Startup::SRun::Decompress::exit code=-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        Depot depot;
        MakeStandard(depot);
        depot.Write("jre\\win\\jre.stub.ini", std::string("[stub]\r\n") + c.setting + "\r\n");
        EXPECT_EQ(depot.Run("-quiet -wait").Signed(), 7);
        const auto lines = depot.LogLines();
        const auto warning = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("WARNING: Startup::SRun::Decompress::", 0) == 0;
        });
        if (c.warning == nullptr) {
            EXPECT_EQ(warning, lines.end());
        } else {
            ASSERT_NE(warning, lines.end());
            EXPECT_EQ(*warning, c.warning);
            // Right after the unpack's own exit code.
            EXPECT_EQ(*(warning - 1), "INFO: ExeProc::ExeandWait::GetExitCodeProcess=" +
                                          std::string(std::strchr(c.warning, '=') + 1));
        }
    }
}

} // namespace
