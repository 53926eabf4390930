// Child processes, run against the stand-in package and launcher of the build.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "RunState.h"
#include "TestSupport.h"
#include "standins/StubPayload.h"
#include "sys/ExeProc.h"

using namespace testing_support;

namespace {

using Lines = std::vector<std::string>;

// A stand-in program copied into a scratch folder under the name a depot gives
// it, with its settings file, and a fresh log for the records.
class StubFixture : public ::testing::Test {
protected:
    void SetUp() override { ResetRunState(m_log); }
    void TearDown() override { ResetRunState(); }

    std::string Install(const std::string& stub, const std::string& name, const std::string& settings)
    {
        const std::string exe = m_dir / (name + ".exe");
        EXPECT_TRUE(::CopyFileA((BinDir() + "\\" + stub + ".exe").c_str(), exe.c_str(), FALSE)) << stub;
        WriteFile(m_dir / (name + ".stub.ini"), "[stub]\r\n" + settings);
        return exe;
    }

    Lines Records() const { return Exists(m_log) ? RecordLines(ReadLogRecords(m_log)) : Lines{}; }

    // Waits until the file holds the text (the launcher runs on after execute).
    std::string WaitForText(const std::string& path, const std::string& text) const
    {
        for (int i = 0; i < 3000; ++i) {
            const std::string content = ReadFile(path);
            if (content.find(text) != std::string::npos)
                return content;
            ::Sleep(20);
        }
        return ReadFile(path);
    }

    TempDir m_dir;
    const std::string m_log = m_dir / "run.log";
};

// --- the size reply ---

TEST(SizeReply, ParsesTheNumberAfterTheFirstSizeUpToItsLineFeed)
{
    const struct {
        std::string reply;
        std::int64_t size;
    } cases[] = {
        {"size=70074\r\n", 70074},
        {"size=70074\n", 70074},
        {"unpacking\r\nversion 1.8\r\nsize=123\r\nbye\r\n", 123},
        {"size=111\r\nsize=222\r\n", 111},
        {"size=5000000000\r\n", 5000000000LL},
        {"size=   42 bytes\r\n", 42},
        {"size=\t+7\n", 7},
        {"size=-5\n", -5},
        {"x=1 size=99\n", 99},
        {"size=abc\n", 0},
        {"size=\n", 0},
        {"size=99999999999999999999\n", std::numeric_limits<std::int64_t>::max()},
        {"size=123", 0},               // no line feed after it: nothing between
        {"size=123\rsize=456\n", 123}, // a bare carriage return is not a line end, but ends the digits
        {"Size=123\n", 0},             // the key is case-sensitive
        {"", 0},
        {"no size here\r\n", 0},
        {std::string("\0\xff\x1a size=8\n", 12), 8}, // binary bytes before, a NUL included
        {std::string("size=9\0 10\n", 11), 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExeProc::ParseSizeReply(c.reply), c.size) << c.reply;
}

// --- JreSize against the stand-in package ---

struct ReplyCase {
    const char* name;
    std::string settings; // the package's [stub] settings
    std::int64_t size;
    long exitCode;
};

void PrintTo(const ReplyCase& c, std::ostream* out)
{
    *out << c.name;
}

class JreSizeReplies : public StubFixture, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(JreSizeReplies, GivesTheReportedSizeAndLogsTheExitCode)
{
    const ReplyCase& c = GetParam();
    const std::string exe = Install("jrestub", "jre", c.settings);

    core::SizeReply reply;
    long exitCode = 12345;
    EXPECT_EQ(ExeProc::JreSize(exe + " -z", reply, exitCode), c.size);
    EXPECT_EQ(exitCode, c.exitCode); // handed to the caller, and logged
    EXPECT_EQ(Records(), Lines{"INFO: ExeProc::CreateChildProcess::GetExitCodeProcess=" + std::to_string(c.exitCode)});
    // The query is the unquoted path and " -z", passed on as given.
    EXPECT_EQ(ReadFile(m_dir / "jre.calls.txt"), exe + " -z\n");
}

// 64 bytes of chatter, repeated into megabytes: far more than a pipe holds.
const std::string kChatterLine = "inflating: lib/some/long/path/inside/the/runtime/archive.class\r\n";
const std::string kGarbage = "\\x00\\xff\\x1b[2J\\x1a\\x80\\xfe\\r\\x7f";

const ReplyCase kReplies[] = {
    {"Crlf", "", stub::JrePayloadSize(), 0},
    {"LinesBefore", "before=Extracting runtime\\r\\nversion 1.8.0\\r\\n\r\nsize=4096\r\n", 4096, 0},
    {"SizeTwice", "reply=size=111\\r\\nsize=222\\r\\n\r\n", 111, 0},
    {"NoSizeKey", "reply=nothing to report\\r\\n\r\n", 0, 0},
    {"NoOutput", "reply=\r\n", 0, 0},
    {"AboveFourGiB", "size=5000000000\r\n", 5000000000LL, 0},
    {"NonZeroExitCode", "size=1234\r\nsize_exit_code=7\r\n", 1234, 7},
    {"ExitCodeAllOnes", "size=1234\r\nsize_exit_code=4294967295\r\n", 1234, -1},
    {"NoLineFeed", "reply=size={size}\r\n", 0, 0},
    {"OnStandardError", "stream=stderr\r\nsize=777\r\n", 777, 0},
    // 131072 x 64 bytes = 8 MiB before the size line, then 8 MiB after it.
    {"MegabytesOfChatter",
     "before=" + kChatterLine.substr(0, 62) + "\\r\\n\r\nbefore_repeat=131072\r\nsize=31337\r\nafter=" +
         kChatterLine.substr(0, 62) + "\\r\\n\r\nafter_repeat=131072\r\n",
     31337, 0},
    {"BinaryGarbage",
     "before=" + kGarbage + "\r\nbefore_repeat=100000\r\nafter=" + kGarbage + "\r\nafter_repeat=100000\r\nsize=55\r\n",
     55, 0},
    {"GarbageWithoutSize", "reply=" + kGarbage + "\r\nbefore=" + kGarbage + "\r\nbefore_repeat=200000\r\n", 0, 0},
    {"MegabytesWithoutLineFeed",
     "before=" + kChatterLine.substr(0, 62) + "\\r\\n\r\nbefore_repeat=65536\r\nreply=size={size}\r\n", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Package, JreSizeReplies, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

// A process that inherited the package's output and outlives it does not
// hold the query up: the reply is the package's, read once the package has
// ended, while that process is still running.
TEST_F(StubFixture, JreSizeDoesNotWaitForWhoeverInheritedTheOutput)
{
    const std::string exe = Install("jrestub", "jre", "size=4242\r\nholder_ms=60000\r\n");
    core::SizeReply reply;
    long exitCode = -1;
    EXPECT_EQ(ExeProc::JreSize(exe + " -z", reply, exitCode), 4242);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(ReadFile(m_dir / "jre.holder.txt"), "started\n");
    WriteFile(m_dir / "jre.release", "");
    EXPECT_NE(WaitForText(m_dir / "jre.holder.txt", "ended").find("ended"), std::string::npos);
}

TEST_F(StubFixture, JreSizeOfAPackageThatCannotStart)
{
    EXPECT_EQ(ExeProc::JreSize(m_dir / "missing.exe -z"), -1);
    EXPECT_EQ(Records(), (Lines{"ERROR: ExeProc::JreSize::CreateChildProcess::cmd=" + m_dir / "missing.exe -z",
                                "ERROR: ExeProc::JreSize::CreateChildProcess=2"}));
}

// --- an exit code that cannot be read ---

BOOL WINAPI ExitCodeUnreadable(HANDLE, LPDWORD)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

// The child ran, but its end is unknown: that is no success, for the size
// query, the unpack and the launcher alike.
class UnreadableExitCode : public StubFixture {
protected:
    void SetUp() override
    {
        StubFixture::SetUp();
        ExeProc::g_getExitCodeProcess = ExitCodeUnreadable;
    }
    void TearDown() override
    {
        ExeProc::g_getExitCodeProcess = ::GetExitCodeProcess;
        StubFixture::TearDown();
    }
};

TEST_F(UnreadableExitCode, GivesMinusOneWithAnErrorRecord)
{
    const std::string denied = std::to_string(ERROR_ACCESS_DENIED);
    const std::string jre = Install("jrestub", "jre", "size=1234\r\n");
    core::SizeReply reply;
    EXPECT_EQ(ExeProc::JreSize("\"" + jre + "\" -z", reply), -1);
    EXPECT_TRUE(reply.status == core::SizeStatus::kNoSize) << "a reply was taken from a package whose end is unknown";
    EXPECT_EQ(Records(), Lines{"ERROR: ExeProc::CreateChildProcess::GetExitCodeProcess=" + denied});

    // The unpack, then the launcher.
    const std::string launcher = Install("launcherstub", "launch", "exit_code=0\r\n");
    for (const std::string& cmd : {"\"" + jre + "\" -d \"" + m_dir / "unpacked" + "\"", "\"" + launcher + "\" -x"}) {
        SCOPED_TRACE(cmd);
        ::DeleteFileA(m_log.c_str());
        bool started = false;
        EXPECT_EQ(ExeProc::ExeandWait(cmd, started), -1);
        EXPECT_TRUE(started);
        EXPECT_EQ(Records(), Lines{"ERROR: ExeProc::ExeandWait::GetExitCodeProcess=" + denied});
    }
}

// --- ExeandWait ---

TEST_F(StubFixture, ExeandWaitReturnsAndLogsTheExitCode)
{
    const struct {
        const char* setting;
        int result;
        const char* record;
    } cases[] = {
        {"exit_code=3", 3, "INFO: ExeProc::ExeandWait::GetExitCodeProcess=3"},
        {"exit_code=0", 0, "INFO: ExeProc::ExeandWait::GetExitCodeProcess=0"},
        // All ones reads as -1, the same value as a child that never started.
        {"exit_code=4294967295", -1, "INFO: ExeProc::ExeandWait::GetExitCodeProcess=-1"},
    };
    for (const auto& c : cases) {
        ::DeleteFileA(m_log.c_str());
        const std::string exe = Install("launcherstub", "launch", std::string(c.setting) + "\r\n");
        bool started = false;
        EXPECT_EQ(ExeProc::ExeandWait("\"" + exe + "\" -x", started), c.result) << c.setting;
        EXPECT_TRUE(started) << c.setting;
        EXPECT_EQ(Records(), Lines{c.record});
        EXPECT_EQ(ExeProc::ExeandWait("\"" + exe + "\" -x"), c.result) << c.setting;
    }
}

TEST_F(StubFixture, ExeandWaitStartsHiddenWithTheCommandLineVerbatim)
{
    const std::string exe = Install("launcherstub", "launch", "env=BOOT_EXEPROC_PROBE\r\n");
    ::SetEnvironmentVariableA("BOOT_EXEPROC_PROBE", "inherited value");
    const std::string cmd = "\"" + exe + "\"  -quiet   \"a b\" -startuplocation \"C:\\x y\"";
    EXPECT_EQ(ExeProc::ExeandWait(cmd), 0);
    ::SetEnvironmentVariableA("BOOT_EXEPROC_PROBE", nullptr);

    EXPECT_EQ(ReadFile(m_dir / "launch.result.txt"),
              "cmdline=" + cmd + "\n" + "cwd=" + CurrentDir() + "\n" + "show=0\n" + "argc=5\n" + "argv.0=" + exe +
                  "\n" + "argv.1=-quiet\n" + "argv.2=a b\n" + "argv.3=-startuplocation\n" + "argv.4=C:\\x y\n" +
                  "env.BOOT_EXEPROC_PROBE=inherited value\n" + "ended=now\n");
}

TEST_F(StubFixture, ExeandWaitOnAMissingProgram)
{
    bool started = true;
    const std::string cmd = "\"" + m_dir / "missing.exe" + "\" -wait";
    EXPECT_EQ(ExeProc::ExeandWait(cmd, started), -1);
    EXPECT_FALSE(started);
    EXPECT_EQ(Records(), (Lines{"ERROR: ExeProc::ExeandWait::CreateProcess::cmd=" + cmd,
                                "ERROR: ExeProc::ExeandWait::CreateProcess=2"}));
}

TEST_F(StubFixture, ExeandWaitRunsTheUnpackRequest)
{
    const std::string exe = Install("jrestub", "jre", "unpack_exit_code=3\r\n");
    const std::string target = m_dir / "staging dir\\_setup42";
    const std::string cmd = "\"" + exe + "\" -d \"" + target + "\"";

    EXPECT_EQ(ExeProc::ExeandWait(cmd), 3);
    EXPECT_EQ(Records(), Lines{"INFO: ExeProc::ExeandWait::GetExitCodeProcess=3"});
    EXPECT_EQ(ReadFile(m_dir / "jre.calls.txt"), cmd + "\n");
    for (const auto& file : stub::JrePayload())
        EXPECT_EQ(ReadFile(target + "\\" + file.path), file.content) << file.path;
    EXPECT_TRUE(Exists(target + "\\lib\\ext\\empty.dat"));
}

// --- execute ---

// The starter thread's result reaches the caller: a launcher that cannot be
// started fails the same way with or without waiting.
TEST_F(StubFixture, ExecuteOnAMissingProgramGivesMinusOne)
{
    const std::string cmd = "\"" + m_dir / "missing.exe" + "\" -x";
    EXPECT_EQ(ExeProc::execute(cmd), -1);
    EXPECT_EQ(Records(), (Lines{"ERROR: ExeProc::ThreadProc::CreateProcess::cmd=" + cmd,
                                "ERROR: ExeProc::ThreadProc::CreateProcess=2"}));
}

TEST_F(StubFixture, ExecuteReturnsWhileTheChildRunsOn)
{
    const std::string release = m_dir / "release.flag";
    const std::string exe = Install("launcherstub", "launch", "wait_file=" + release + "\r\nexit_code=9\r\n");
    const std::string cmd = "\"" + exe + "\" -noconsole";

    EXPECT_EQ(ExeProc::execute(cmd), 0);
    // The child cannot end before the flag exists, and the flag comes after execute.
    const std::string started = WaitForText(m_dir / "launch.result.txt", "show=");
    EXPECT_EQ(started.substr(0, started.find("argc=")), "cmdline=" + cmd + "\ncwd=" + CurrentDir() + "\nshow=0\n");

    WriteFile(release, "go");
    EXPECT_NE(WaitForText(m_dir / "launch.result.txt", "ended=").find("ended=file\n"), std::string::npos);
    // Nobody reads the launcher's exit code, and execute writes no record.
    EXPECT_EQ(Records(), Lines{});
}

} // namespace

// --- command lines too long for a child ---

namespace {

// Windows' bound of 32,767 characters counts the terminating zero.
TEST(CommandLineLimit, AcceptsUpTo32766Characters)
{
    ResetRunState();
    EXPECT_TRUE(ExeProc::CommandLineFits("t", ""));
    EXPECT_TRUE(ExeProc::CommandLineFits("t", std::string(32766, 'a')));
    EXPECT_FALSE(ExeProc::CommandLineFits("t", std::string(32767, 'a')));
    EXPECT_FALSE(ExeProc::CommandLineFits("t", std::string(100000, 'a')));
}

// Every way of starting a child refuses the line before the child exists: Wine
// would start it with the line cut where Windows refuses it.
TEST_F(StubFixture, EveryChildRefusesALineBeyondTheLimit)
{
    const std::string exe = Install("launcherstub", "launch", "");
    const std::string prefix = "\"" + exe + "\" ";
    const std::string cmd = prefix + std::string(32767 - prefix.size(), 'x');
    ASSERT_EQ(cmd.size(), 32767u);
    const std::string result = m_dir / "launch.result.txt";

    bool started = true;
    EXPECT_EQ(ExeProc::ExeandWait(cmd, started), -1);
    EXPECT_FALSE(started);
    EXPECT_EQ(ExeProc::execute(cmd), -1);
    EXPECT_EQ(ExeProc::JreSize(cmd), -1);
    EXPECT_EQ(Records(), (Lines{"ERROR: ExeProc::ExeandWait::command line too long=32767",
                                "ERROR: ExeProc::execute::command line too long=32767",
                                "ERROR: ExeProc::JreSize::command line too long=32767"}));
    ::Sleep(300); // long enough for a child that was started after all to write
    EXPECT_FALSE(Exists(result)) << "a child was started";
}

} // namespace
