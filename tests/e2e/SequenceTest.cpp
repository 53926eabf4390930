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
using e2e::BoxWatch;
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
    EXPECT_EQ(launcher.at("show"), "0"); // started hidden

    // The size query and the unpack, both with the package's path quoted.
    EXPECT_EQ(ReadFile(depot / "jre\\win\\jre.calls.txt"), "\"" + depot / "jre\\win\\jre.exe" + "\" -z\n\"" +
                                                               depot / "jre\\win\\jre.exe" + "\" -d \"" + staging +
                                                               "\\jre\\win\"\n");

    const std::int64_t copied =
        static_cast<std::int64_t>(ReadFile(BinDir() + "\\launcherstub.exe").size() +
                                  ReadFile(depot / "launcher\\launch.stub.ini").size() + std::string(kReadme).size());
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
        const char* passedOn; // what follows the launcher's path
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
    ClearFolder(root); // what an earlier run left
    for (const auto& [path, content] : e2e::Snapshot(depot.Dir()))
        WriteFile(root + "\\" + path, content);

    const auto result =
        RunProcess(root + "\\setup.exe -quiet -wait",
                   {{"TMP", depot.Temp()}, {"TEMP", depot.Temp()}, {"USERPROFILE", depot.Root() + "\\profile"}});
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
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(tag) != std::string::npos; });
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
    EXPECT_TRUE(Logged("ERROR: Startup::SRun::Start::launch configuration is missing or cannot be opened=" +
                       depot / "missing.ini"));
    EXPECT_TRUE(Logged("INFO: MessageDisplay=Given Java does not exist or imcomplete. "));
}

// A misspelt key names no launch configuration: the run's warning names the
// folder alone, and its error says that the key is missing.
TEST_F(Failure, SetupDataFileWithoutTheInifileKey)
{
    MakeStandard(depot);
    depot.Write("setup.dat", "[default]\r\ninifle=Teldar.ini\r\n");
    ExpectFailedRun("-quiet -wait -nomessage");
    EXPECT_TRUE(Logged("ERROR: Startup::SRun::Start::no inifile key for the platform in the setup data file=" +
                       depot / "setup.dat [win]"));
    EXPECT_FALSE(LoggedTag("Startup::SRun::Start::inifile="));
}

TEST_F(Failure, PackageMissingAndNotNamedOnTheCommandLine)
{
    MakeStandard(depot);
    ::DeleteFileA((depot / "jre\\win\\jre.exe").c_str());
    ExpectFailedRun("-quiet -wait -nomessage");
    EXPECT_TRUE(Logged("INFO: Startup::SRun::Start::jre-attribute=-1"));
    // The configuration names the package: the log says which file is missing.
    EXPECT_TRUE(
        Logged("ERROR: Startup::SRun::Start::jre file is missing or cannot be opened.=" + depot / "jre\\win\\jre.exe"));
    EXPECT_TRUE(
        Logged("WARNING: Startup::SRun::Start::Missing JAVARUNTIME property in the setup.dat for platform win.=" +
               depot / "jre\\win\\jre.exe"));
    EXPECT_FALSE(LoggedTag("MessageDisplay")); // this code has no text: no box, no record
}

TEST_F(Failure, PackageMissingAndNamedOnTheCommandLine)
{
    MakeStandard(depot);
    ExpectFailedRun("-quiet -wait -nomessage -jre jre/other/jre.exe");
    const std::string path = depot / "jre\\other\\jre.exe";
    EXPECT_TRUE(Logged("WARNING: Startup::SRun::Start::Unable to execute " + path +
                       ": jre.exe is missing or corrupt.=" + path));
    EXPECT_TRUE(Logged("ERROR: Startup::SRun::Start::jre file is missing or cannot be opened.=" + path));
    EXPECT_TRUE(Logged("INFO: MessageDisplay=Given Java does not exist or imcomplete. "));
}

TEST_F(Failure, NotEnoughSpace)
{
    MakeStandard(depot);
    depot.Write("jre\\win\\jre.stub.ini", "[stub]\r\nsize=9000000000000000000\r\n");
    ExpectFailedRun("-quiet -wait");
    EXPECT_TRUE(Logged("ERROR: Startup::SRun::Start::m_nospace=Not enough space."));
    // What the check found, and where it asked.
    const std::string freeSpace = "INFO: Startup::SRun::Start::free space=";
    const std::string where = " bytes on the volume of " + depot.StagingDir();
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.rfind(freeSpace, 0) == 0 && l.size() > where.size() &&
               l.compare(l.size() - where.size(), where.size(), where) == 0;
    });
    ASSERT_NE(found, lines.end());
    EXPECT_GT(std::stoll(found->substr(freeSpace.size())), 0);
    // Nothing was unpacked: the package was only asked its size.
    EXPECT_EQ(ReadFile(depot / "jre\\win\\jre.calls.txt"), "\"" + depot / "jre\\win\\jre.exe" + "\" -z\n");
}

// The run's small volume (BOOT_SMALL_VOLUME), empty at the start of each test
// of this suite. CTest runs the suite's tests one at a time (RESOURCE_LOCK), so
// that the free space holds still.
class SmallVolume : public Failure {
protected:
    void SetUp() override
    {
        const char* mounted = std::getenv("BOOT_SMALL_VOLUME");
        if (mounted == nullptr)
            GTEST_SKIP() << "no small volume mounted for this run";
        volume = mounted;
        ClearFolder(volume);
        ULARGE_INTEGER available, total;
        ASSERT_TRUE(::GetDiskFreeSpaceExA(volume.c_str(), &available, &total, &free));
    }
    void TearDown() override
    {
        if (!volume.empty())
            ClearFolder(volume);
    }
    void ExpectDiskFilled(const std::string& args);

    std::string volume;
    ULARGE_INTEGER free{};
};

// On a volume of its own the free space holds still, so the check can be
// tried at its edge: a total equal to the free space is not enough.
TEST_F(SmallVolume, TotalEqualToTheFreeSpaceIsNotEnough)
{
    for (const std::int64_t margin : {0, 1}) {
        SCOPED_TRACE(margin);
        Depot depot;
        MakeStandard(depot, "exit_code=0\r\n");
        depot.WriteConfig("jre=jre/win/jre.exe\r\nlaunch=launch.exe\r\n");
        const std::int64_t size = static_cast<std::int64_t>(free.QuadPart) - margin;
        depot.Write("jre\\win\\jre.stub.ini", "[stub]\r\nsize=" + std::to_string(size) + "\r\n");
        const auto result = depot.Run("-quiet -wait -nomessage -templocation \"" + volume + "\"");
        const auto lines = depot.LogLines();
        const bool noSpace = std::find(lines.begin(), lines.end(),
                                       "ERROR: Startup::SRun::Start::m_nospace=Not enough space.") != lines.end();
        EXPECT_EQ(noSpace, margin == 0);
        // The staging folder on the volume, as the run logged it.
        const std::string setupLoc = "INFO: Startup::SRun::Start::setup_loc=";
        const auto staging =
            std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(setupLoc, 0) == 0; });
        ASSERT_NE(staging, lines.end());
        const std::string freeRecord = "INFO: Startup::SRun::Start::free space=" + std::to_string(free.QuadPart) +
                                       " bytes on the volume of " + staging->substr(setupLoc.size());
        EXPECT_EQ(std::find(lines.begin(), lines.end(), freeRecord) != lines.end(), margin == 0) << freeRecord;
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
    BoxWatch boxes(depot / "setup.exe");
    ExpectFailedRun("-quiet -wait");
    EXPECT_TRUE(LoggedTag("ERROR: ExeProc::JreSize::CreateChildProcess="));
    EXPECT_TRUE(Logged("INFO: Startup::SRun::Start::Jresize=-1"));
    EXPECT_TRUE(LoggedTag("ERROR: ExeProc::ExeandWait::CreateProcess="));
    EXPECT_TRUE(Logged("ERROR: Startup::SRun::Start::Decompress=Decompress JRE failed."));
    // The unpack that could not start is told as a package that is not whole.
    EXPECT_TRUE(Logged("INFO: MessageDisplay=Given Java does not exist or imcomplete. "));
    EXPECT_EQ(boxes.Seen(), "Error|");
}

// The copy pass: a pair that cannot be copied is logged with its target and
// the system's code, the pass goes on, and the run fails without a launch.
TEST_F(Failure, CopyWhoseTargetFolderIsAFile)
{
    MakeStandard(depot);
    depot.WriteConfig(std::string(kStandardKeys) + "copy3=docs/readme.txt\r\ncopytarget3=blocker\r\n"
                                                   "copy4=docs/readme.txt\r\ncopytarget4=blocker/inside.txt\r\n"
                                                   "copy5=docs/readme.txt\r\ncopytarget5=after.txt\r\n",
                      "VER=2.4\r\n");
    ExpectFailedRun("-quiet -wait -nomessage");
    const std::string staging = depot.StagingDir();
    const std::string failed = staging + "\\blocker\\inside.txt";
    EXPECT_TRUE(
        Logged("ERROR: CCopyFiles::CopyPaths::cannot copy to " + failed + "=" + std::to_string(ERROR_PATH_NOT_FOUND)));
    EXPECT_TRUE(Logged("INFO: MessageDisplay=This file is missing:  " + failed));
    // The pass went on past the failure.
    EXPECT_EQ(ReadFile(staging + "\\after.txt"), kReadme);
    EXPECT_FALSE(LoggedTag("InitInstance::cmd"));
}

// The volume fills during the copy pass although the size check passed: the
// check counts bytes, and every one-byte file takes a whole page of the small
// volume. Every failure is logged, and nothing is launched. A quiet run ends
// without a box, "-nomessage" or not, as the space check's own failure does;
// the record of the no-space text stays.
TEST_F(SmallVolume, DiskFillsDuringTheCopyPass)
{
    MakeStandard(depot);
    // More one-byte files than the volume has pages of 4 KiB.
    const std::size_t files = static_cast<std::size_t>(free.QuadPart / 4096) + 200;
    for (std::size_t n = 0; n < files; ++n)
        depot.Write("small\\f" + std::to_string(n), "x");
    depot.WriteConfig(std::string(kStandardKeys) + "copy3=small\r\n", "VER=2.4\r\n");

    for (const char* args : {"-quiet -wait -nomessage", "-quiet -wait"}) {
        SCOPED_TRACE(args);
        ClearFolder(volume);
        ::DeleteFileA(depot.LogPath().c_str());
        ExpectDiskFilled(args);
    }
}

void SmallVolume::ExpectDiskFilled(const std::string& args)
{
    BoxWatch boxes(depot / "setup.exe");
    const auto result = depot.Run(args + " -templocation \"" + volume + "\"");
    EXPECT_EQ(boxes.Seen(), "") << "a box came up in a quiet run";
    lines = depot.LogLines();
    EXPECT_EQ(result.Signed(), -200);
    EXPECT_FALSE(LoggedTag("ERROR: Startup::SRun::Start::m_nospace"));
    std::size_t failures = 0;
    for (const std::string& line : lines) {
        if (line.rfind("ERROR: CCopyFiles::CopyPaths::", 0) == 0) {
            ++failures;
            const std::string code = line.substr(line.rfind('=') + 1);
            EXPECT_TRUE(code == std::to_string(ERROR_DISK_FULL) || code == std::to_string(ERROR_HANDLE_DISK_FULL))
                << line;
        }
    }
    // The pass went on to the end of its list: the files beyond the volume's
    // pages all failed, each with its own record.
    EXPECT_GE(failures, 200u);
    EXPECT_TRUE(Logged("INFO: MessageDisplay=System does not have enough space. "));
    EXPECT_FALSE(LoggedTag("InitInstance::cmd"));
    EXPECT_EQ(lines.back(), "INFO: CStartupApp::ExitInstance=-200");
}

// Two files of 2^62 bytes (sparse, on the small volume, which alone can hold
// them) add up past the largest count: the sum is held there, so the space
// check stops the run before anything is unpacked. Wrapped, the total would be
// negative and pass the check. The depot lies on the volume too, as copy
// sources are relative to it, and so does the staging folder, so that a run
// that did go on could fill no other volume.
TEST_F(SmallVolume, TreeSizesBeyondTheLargestCountStopTheRun)
{
    const std::string dir = volume + "\\depot";
    const std::string temp = volume + "\\tmp";
    MakeDirs(dir + "\\jre\\win");
    MakeDirs(dir + "\\huge");
    MakeDirs(temp);
    ASSERT_TRUE(::CopyFileA((BinDir() + "\\setup.exe").c_str(), (dir + "\\setup.exe").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA((BinDir() + "\\jrestub.exe").c_str(), (dir + "\\jre\\win\\jre.exe").c_str(), FALSE));
    WriteFile(dir + "\\setup.dat", "[default]\r\ninifile=Teldar.ini\r\n");
    WriteFile(dir + "\\Teldar.ini", "[default]\r\njre=jre/win/jre.exe\r\nlaunch=launch.exe\r\ncopy1=huge\r\n");
    for (const char* name : {"a", "b"}) {
        const std::string path = dir + "\\huge\\" + name;
        HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
        LARGE_INTEGER size{};
        size.QuadPart = std::int64_t{1} << 62;
        const bool made = ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        ASSERT_TRUE(made) << path << ": error " << error;
    }

    const auto result =
        RunProcess("\"" + dir + "\\setup.exe\" -quiet -wait -nomessage -templocation \"" + temp + "\"",
                   {{"TMP", depot.Temp()}, {"TEMP", depot.Temp()}, {"USERPROFILE", depot.Root() + "\\profile"}});
    EXPECT_EQ(result.Signed(), -200);
    lines = depot.LogLines();
    EXPECT_TRUE(Logged("INFO: Startup::SRun::Start::size=9223372036854775807"));
    EXPECT_TRUE(Logged("ERROR: Startup::SRun::Start::m_nospace=Not enough space."));
    // The package was only asked its size: nothing was unpacked or copied.
    EXPECT_EQ(ReadFile(dir + "\\jre\\win\\jre.calls.txt"), "\"" + dir + "\\jre\\win\\jre.exe\" -z\n");
    std::vector<std::string> staged;
    for (const auto& [path, content] : e2e::Snapshot(temp))
        staged.push_back(path);
    EXPECT_TRUE(staged.empty()) << staged.front();
}

// A copy source that is missing, or that another program holds without
// sharing, is left out with a warning naming it and the system's code; the
// run goes on, stages the rest and starts the launcher.
TEST(Sequence, CopySourceMissingOrHeldIsLeftOutWithAWarning)
{
    Depot depot;
    MakeStandard(depot);
    depot.Write("held.txt", "held");
    depot.WriteConfig(std::string(kStandardKeys) + "copy3=held.txt\r\ncopy4=gone.txt\r\n", "VER=2.4\r\n");
    const std::string held = depot / "held.txt";
    const std::string release = depot.Root() + "\\release";

    std::string holderCmd = "\"" + BinDir() + "\\holdfile.exe\" \"" + held + "\" \"" + release + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(
        ::CreateProcessA(nullptr, holderCmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    ::CloseHandle(info.hThread);
    for (int i = 0; i < 600 && !Exists(held + ".held"); ++i)
        ::Sleep(50);
    ASSERT_TRUE(Exists(held + ".held")) << "the holder did not take the file";

    const auto result = depot.Run("-quiet -wait -nomessage");
    WriteFile(release, "go");
    ::WaitForSingleObject(info.hProcess, 30000);
    ::CloseHandle(info.hProcess);

    EXPECT_EQ(result.Signed(), 7);
    const auto lines = depot.LogLines();
    for (const std::string& record : {"WARNING: CCopyFiles::BuildCopyList::source cannot be opened " + held + "=" +
                                          std::to_string(ERROR_SHARING_VIOLATION),
                                      "WARNING: CCopyFiles::WalkThroughTree::source not found " + depot / "gone.txt" +
                                          "=" + std::to_string(ERROR_FILE_NOT_FOUND)})
        EXPECT_NE(std::find(lines.begin(), lines.end(), record), lines.end()) << record;
    const std::string staging = depot.StagingDir();
    EXPECT_EQ(ReadFile(staging + "\\docs\\README-2.4.txt"), kReadme);
    EXPECT_FALSE(Exists(staging + "\\held.txt"));
    EXPECT_FALSE(Exists(staging + "\\gone.txt"));
}

// A copy takes its source's read-only attribute; a later pair for the same
// target replaces it all the same.
TEST(Sequence, LaterPairReplacesAReadOnlyCopy)
{
    Depot depot;
    MakeStandard(depot);
    depot.Write("ro.txt", "read only");
    ASSERT_TRUE(::SetFileAttributesA((depot / "ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    depot.WriteConfig(
        std::string(kStandardKeys) +
            "copy3=ro.txt\r\ncopytarget3=docs/t.txt\r\ncopy4=docs/readme.txt\r\ncopytarget4=docs/t.txt\r\n",
        "VER=2.4\r\n");
    EXPECT_EQ(depot.Run("-quiet -wait -nomessage").Signed(), 7);
    EXPECT_EQ(ReadFile(depot.StagingDir() + "\\docs\\t.txt"), kReadme);
    ::SetFileAttributesA((depot / "ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Targets resolve inside the staging folder or fail the run before anything
// is written; ".." that stays inside keeps working.
TEST(Sequence, TargetsStayInsideTheStagingFolder)
{
    const struct {
        const char* keys;
        const char* outside; // the record's value after the staging folder; nullptr: the run works
        const char* tag;
        const char* staged; // inside the staging folder, when the run works
    } cases[] = {
        {"copytarget3=../../escaped.txt\r\n", "\\..\\..\\escaped.txt",
         "CCopyFiles::WalkThroughTree::target outside the staging folder", nullptr},
        {"jretarget=../../rt\r\n", "\\../../rt", "Startup::SRun::Start::unpack target outside the staging folder",
         nullptr},
        {"copytarget3=docs/../escaped.txt\r\n", nullptr, nullptr, "escaped.txt"},
        {"jretarget=a/../rt\r\n", nullptr, nullptr, "rt\\release"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        Depot depot;
        MakeStandard(depot);
        depot.WriteConfig(std::string(kStandardKeys) + "copy3=docs/readme.txt\r\n" + c.keys, "VER=2.4\r\n");
        const auto result = depot.Run("-quiet -wait -nomessage");
        const std::string staging = depot.StagingDir();
        const auto lines = depot.LogLines();
        if (c.outside != nullptr) {
            EXPECT_EQ(result.Signed(), -200);
            const std::string record = std::string("ERROR: ") + c.tag + "=" + staging + c.outside;
            EXPECT_NE(std::find(lines.begin(), lines.end(), record), lines.end()) << record;
            EXPECT_FALSE(Exists(depot.Root() + "\\escaped.txt"));
            EXPECT_FALSE(Exists(depot.Root() + "\\rt"));
            EXPECT_FALSE(Exists(staging + "\\launcher\\launch.result.txt"));
            // Nothing was unpacked: the run stopped before the package was run.
            EXPECT_FALSE(Exists(staging + "\\jre"));
        } else {
            EXPECT_EQ(result.Signed(), 7);
            EXPECT_TRUE(Exists(staging + "\\" + c.staged));
        }
    }
}

// Inside a tree: a file whose source path is too long (the depot's path is
// the longer one) is left out with a record naming it, and no folder of its
// name appears; the rest of the tree is staged and the run goes on.
TEST(Sequence, OverlongSourceInATreeIsLeftOut)
{
    Depot depot(std::string(150, 'd'));
    MakeStandard(depot);
    const std::string name(275 - depot.Dir().size() - 6, 'n');
    const std::string longFile = depot / ("tree\\" + name);
    WriteLongFile(longFile, "long");
    depot.Write("tree\\short.txt", "short");
    depot.WriteConfig(std::string(kStandardKeys) + "copy3=tree\r\n", "VER=2.4\r\n");
    EXPECT_EQ(depot.Run("-quiet -wait -nomessage").Signed(), 7);
    const std::string staging = depot.StagingDir();
    EXPECT_EQ(e2e::Snapshot(staging + "\\tree"), (std::map<std::string, std::string>{{"short.txt", "short"}}));
    EXPECT_FALSE(Exists(staging + "\\tree\\" + name));
    const auto lines = depot.LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ERROR: CCopyFiles::WalkEntry::path too long=" + longFile),
              lines.end());
    DeleteLongFile(longFile);
}

// Subfolders whose target folder would have 248 to 259 characters cannot be
// created: each is left out with a record and its files are not counted.
// The staging folder's number has one to ten digits, so the tree holds a
// ladder of folder names around the limit and the test sorts them afterwards.
TEST(Sequence, SubfolderTargetsAtTheFolderLimitAreLeftOut)
{
    Depot depot;
    MakeStandard(depot);
    const std::size_t base = (depot.Temp() + "\\_setup").size();
    std::vector<std::string> names;
    for (std::size_t k = 0; k <= 22; ++k) {
        names.push_back(std::string(226 - base + k, static_cast<char>('a' + k)));
        depot.Write("tree\\" + names.back() + "\\f", "f");
    }
    depot.WriteConfig(std::string(kStandardKeys) + "copy3=tree\r\n", "VER=2.4\r\n");
    EXPECT_EQ(depot.Run("-quiet -wait -nomessage").Signed(), 7);
    const std::string staging = depot.StagingDir();
    const auto lines = depot.LogLines();
    std::size_t left = 0;
    std::int64_t listed = 0;
    for (const std::string& name : names) {
        const std::string target = staging + "\\tree\\" + name;
        SCOPED_TRACE(target.size());
        const bool logged = std::find(lines.begin(), lines.end(),
                                      "ERROR: CCopyFiles::WalkEntry::path too long=" + target) != lines.end();
        if (target.size() < 248) {
            EXPECT_EQ(ReadFile(target + "\\f"), "f");
            EXPECT_FALSE(logged);
            ++listed;
        } else {
            EXPECT_FALSE(Exists(target));
            EXPECT_TRUE(logged);
            ++left;
        }
    }
    EXPECT_GE(left, 1u);
    EXPECT_GE(listed, 1);
    // Only the folders that were listed count in the total: one byte each.
    const std::string sizePrefix = "INFO: Startup::SRun::Start::size=";
    const auto size =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(sizePrefix, 0) == 0; });
    ASSERT_NE(size, lines.end());
    EXPECT_EQ(std::stoll(size->substr(sizePrefix.size())),
              stub::JrePayloadSize() +
                  static_cast<std::int64_t>(ReadFile(BinDir() + "\\launcherstub.exe").size() +
                                            ReadFile(depot / "launcher\\launch.stub.ini").size() +
                                            std::string(kReadme).size()) +
                  listed);
}

TEST_F(Failure, NoStagingFolderCanBeMade)
{
    MakeStandard(depot);
    // A temp location that names a file: no folder can ever be made under it.
    const std::string file = depot.Root() + "\\not-a-folder";
    WriteFile(file, "x");
    BoxWatch boxes(depot / "setup.exe");
    ExpectFailedRun("-quiet -wait -templocation \"" + file + "\"");
    EXPECT_TRUE(Logged("ERROR: Startup::SRun::MakeSetupDir::no staging directory could be created under=" + file));
    EXPECT_TRUE(Logged("INFO: Startup::SRun::Start::setup_loc="));
    // The user is told which folder could not be used.
    EXPECT_TRUE(Logged("INFO: MessageDisplay=This file is missing:  " + file));
    EXPECT_EQ(boxes.Seen(), "Error|");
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
        {"-quiet -wait -nomessage", "ERROR: ExeProc::ExeandWait::CreateProcess"},
        {"-quiet -nomessage", "ERROR: ExeProc::ThreadProc::CreateProcess"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Depot depot;
        MakeStandard(depot);
        depot.WriteConfig("jre=jre/win/jre.exe\r\nlaunch=launcher/missing.exe\r\ncopy1=launcher\r\n");
        EXPECT_EQ(depot.Run(c.args).Signed(), -1);
        const auto lines = depot.LogLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(c.record) + "=2"), lines.end());
        // A quiet run logs no launcher command: this record says what was tried.
        const std::string cmd = std::string(c.record) + "::cmd=\"" + depot.StagingDir() + "\\launcher\\missing.exe\" ";
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(cmd, 0) == 0; }))
            << cmd;
        ASSERT_GE(lines.size(), 3u);
        // Wine's token is an administrator's: the failed run gave its folder
        // back to the user before it ended.
        EXPECT_EQ(lines[lines.size() - 3].rfind("INFO: EnvCalls::HandBackStagingFolder::the user's full control of " +
                                                    depot.StagingDir() + "=",
                                                0),
                  0u);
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
        const auto refused = std::find_if(lines.begin(), lines.end(),
                                          [&](const std::string& line) { return line.rfind(c.tag, 0) == 0; });
        ASSERT_NE(refused, lines.end());
        EXPECT_GT(std::stoi(refused->substr(std::string(c.tag).size())), 32766);
        EXPECT_EQ(lines.back(), "INFO: CStartupApp::ExitInstance=-1");
        ::Sleep(300); // a launcher started after all would have written by now
        EXPECT_FALSE(Exists(depot.StagingDir() + "\\launcher\\launch.result.txt")) << "the launcher was started";
    }
}

// A package that reports failure ends the run, whatever it wrote: our own
// packages exit with 2 on a damaged frame and 4 on a full disk, part of the
// runtime already written. The launcher is not started on it.
class FailingUnpack : public Failure {
protected:
    void ExpectUnpackFailure(const std::string& settings, const std::string& code)
    {
        MakeStandard(depot);
        depot.Write("jre\\win\\jre.stub.ini", "[stub]\r\n" + settings);
        ExpectFailedRun("-quiet -wait -nomessage");
        const auto failed =
            std::find(lines.begin(), lines.end(), "ERROR: Startup::SRun::Decompress::exit code=" + code);
        ASSERT_NE(failed, lines.end());
        // Right after the unpack's own exit code, and the run's failure after it.
        EXPECT_EQ(*(failed - 1), "INFO: ExeProc::ExeandWait::GetExitCodeProcess=" + code);
        EXPECT_EQ(*(failed + 1), "ERROR: Startup::SRun::Start::Decompress=Decompress JRE failed.");
        // Nothing was copied after it.
        const std::string staging = depot.StagingDir();
        EXPECT_FALSE(Exists(staging + "\\docs"));
        EXPECT_FALSE(Exists(staging + "\\launcher"));
    }
};

TEST_F(FailingUnpack, PartWrittenAndExitCodeTwo)
{
    ExpectUnpackFailure("unpack_files=2\r\nunpack_exit_code=2\r\n", "2");
    // The part it wrote stays for the launcher's clean-up; it is not used.
    EXPECT_TRUE(Exists(depot.StagingDir() + "\\jre\\win\\release"));
    EXPECT_FALSE(Exists(depot.StagingDir() + "\\jre\\win\\lib"));
}

TEST_F(FailingUnpack, ExitCodeAllOnes)
{
    ExpectUnpackFailure("unpack_exit_code=4294967295\r\n", "-1");
}

// A failed unpack is told: a package that is not whole as such, a full disk
// (the package's exit code 4) with the no-space message, which a quiet run
// logs without a box, as the copy pass does for the same fault.
TEST(Unpack, FailureIsTold)
{
    const struct {
        const char* exitCode;
        const char* message;
        const char* boxes;
    } cases[] = {
        {"2", "INFO: MessageDisplay=Given Java does not exist or imcomplete. ", "Error|"},
        {"4", "INFO: MessageDisplay=System does not have enough space. ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        Depot fresh;
        MakeStandard(fresh);
        fresh.Write("jre\\win\\jre.stub.ini", std::string("[stub]\r\nunpack_exit_code=") + c.exitCode + "\r\n");
        BoxWatch boxes(fresh / "setup.exe");
        EXPECT_EQ(fresh.Run("-quiet -wait").Signed(), -200);
        const auto records = fresh.LogLines();
        const auto failed =
            std::find(records.begin(), records.end(), "ERROR: Startup::SRun::Start::Decompress=Decompress JRE failed.");
        ASSERT_NE(failed, records.end());
        ASSERT_NE(failed + 1, records.end());
        EXPECT_EQ(*(failed + 1), c.message);
        EXPECT_EQ(boxes.Seen(), c.boxes);
    }
}

// A package whose size query fails is damaged: the run stops before anything
// is unpacked, instead of counting what it printed.
TEST_F(Failure, SizeQueryThatFailsEndsTheRunBeforeTheUnpack)
{
    MakeStandard(depot);
    depot.Write("jre\\win\\jre.stub.ini", "[stub]\r\nsize_exit_code=2\r\n");
    ExpectFailedRun("-quiet -wait -nomessage");
    EXPECT_TRUE(Logged("INFO: ExeProc::CreateChildProcess::GetExitCodeProcess=2"));
    EXPECT_TRUE(Logged("ERROR: Startup::SRun::Start::JreSize::exit code=2"));
    EXPECT_TRUE(Logged("INFO: MessageDisplay=Given Java does not exist or imcomplete. "));
    EXPECT_FALSE(LoggedTag("Startup::SRun::Start::size="));
    EXPECT_EQ(ReadFile(depot / "jre\\win\\jre.calls.txt"), "\"" + depot / "jre\\win\\jre.exe" + "\" -z\n");
    EXPECT_FALSE(Exists(depot.StagingDir() + "\\jre"));
}

} // namespace
