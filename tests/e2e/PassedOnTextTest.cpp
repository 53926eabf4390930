// What reaches the launcher and what a depot's text can do to a run: the
// launcher's own argv for awkward passed-on text, nested placeholders, and size
// replies that are no size. The real setup.exe in quiet mode.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "Depot.h"
#include "StubPayload.h"

using namespace testing_support;
using e2e::Depot;

namespace {

using Argv = std::vector<std::string>;

void MakeDepot(const Depot& depot, const std::string& extraKeys = "", const std::string& properties = "")
{
    depot.AddStandard();
    depot.WriteConfig("jre=jre/win/jre.exe\r\nlaunch=launcher/launch.exe\r\ncopy1=launcher\r\n" + extraKeys,
                      properties);
    depot.Write("launcher\\launch.stub.ini", "[stub]\r\nexit_code=0\r\n");
}

// The launcher's argv as its C runtime made it.
Argv LauncherArgv(const std::string& staging)
{
    auto result = Depot::LauncherResult(staging + "\\launcher");
    Argv argv;
    const int argc = result.count("argc") ? std::stoi(result["argc"]) : 0;
    for (int i = 0; i < argc; ++i)
        argv.push_back(result["argv." + std::to_string(i)]);
    return argv;
}

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(PassedOnText, TheLauncherGetsTheArgumentsAndItsOwnOptionsLast)
{
    const struct {
        const char* args;
        Argv passedOn;
    } cases[] = {
        {"-quiet -wait extra/arg \"two words\"", {"-quiet", "extra\\arg", "two words"}},
        // A value that ends in a slash before its closing quote.
        {"-quiet -wait -javaoptions \"-Dhome=C:/Program Files/X/\"",
         {"-quiet", "-javaoptions", "-Dhome=C:\\Program Files\\X\\"}},
        {"-quiet -wait \"a/b/\" c/", {"-quiet", "a\\b\\", "c\\"}},
        // A lone quote ends as an empty argument.
        {"-quiet -wait a \"", {"-quiet", "a", ""}},
        {"-quiet -wait \"open value/", {"-quiet", "open value\\"}},
        {"-quiet -wait esc\\\"aped", {"-quiet", "esc\"aped"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Depot depot;
        MakeDepot(depot);
        EXPECT_EQ(depot.Run(c.args).Signed(), 0);
        const std::string staging = depot.StagingDir();
        Argv expected{staging + "\\launcher\\launch.exe"};
        expected.insert(expected.end(), c.passedOn.begin(), c.passedOn.end());
        expected.insert(expected.end(),
                        {"-cleandir", staging, "-templocation", staging, "-startuplocation", depot.Dir()});
        EXPECT_EQ(LauncherArgv(staging), expected);
    }
}

// Option names count only as whole words: values that hold an option's name
// ("-wait", "-console", "-cleandir") reach the launcher whole, the log goes
// where it was asked, and the run does only what its options say.
TEST(PassedOnText, OptionNamesInsideValuesAreNoOptions)
{
    Depot depot;
    MakeDepot(depot);
    depot.Write("launcher\\launch.stub.ini", "[stub]\r\nexit_code=7\r\n");
    const std::string log = depot.Root() + "\\fleet-wait-area\\x.log";
    const auto result =
        depot.Run("-quiet -applogloc " + log + " -Dlog.target=no-console -Dcache.dir=D:/app-cleandir-cache");
    // Not told to wait: the launcher was started, and its own code (7) is not ours.
    EXPECT_EQ(result.Signed(), 0);
    const auto records = RecordLines(ReadLogRecords(log));
    ASSERT_FALSE(records.empty()) << "no log at " << log;
    EXPECT_EQ(records.back(), "INFO: CStartupApp::ExitInstance=0");
    EXPECT_FALSE(Exists(depot.Root() + "\\fleet-area"));

    // The launcher publishes its result twice, the second time as it ends;
    // only that one is read, so that no read meets the replace.
    const std::string staging = depot.StagingDir();
    for (int i = 0; i < 600 && !Depot::LauncherResult(staging + "\\launcher").count("ended"); ++i)
        ::Sleep(50);
    EXPECT_EQ(LauncherArgv(staging), (Argv{staging + "\\launcher\\launch.exe", "-quiet", "-applogloc", log,
                                           "-Dlog.target=no-console", "-Dcache.dir=D:\\app-cleandir-cache", "-cleandir",
                                           staging, "-templocation", staging, "-startuplocation", depot.Dir()}));
}

// Between double quotes an option's name is part of the value, for the
// options and the launch-key overrides alike: the log goes to the folder named,
// "-wait" stays off, the launch key is the configuration's, and the launcher
// gets both values whole.
TEST(PassedOnText, OptionNamesInsideQuotedValuesAreNoOptions)
{
    Depot depot;
    MakeDepot(depot);
    depot.Write("launcher\\launch.stub.ini", "[stub]\r\nexit_code=7\r\n");
    const std::string log = depot.Root() + "\\my -wait logs\\x.log";
    const std::string javaOptions = "-Xmx1g -wait -Dname=x -launch other.exe";
    const auto result = depot.Run("-quiet -applogloc \"" + log + "\" -javaoptions \"" + javaOptions + "\"");
    // Not told to wait: the launcher was started, and its own code (7) is not ours.
    EXPECT_EQ(result.Signed(), 0);
    const auto records = RecordLines(ReadLogRecords(log));
    ASSERT_FALSE(records.empty()) << "no log at " << log;
    EXPECT_EQ(records.back(), "INFO: CStartupApp::ExitInstance=0");
    EXPECT_FALSE(Exists(depot.Root() + "\\my  logs"));

    // The launcher publishes its result twice, the second time as it ends;
    // only that one is read, so that no read meets the replace.
    const std::string staging = depot.StagingDir();
    for (int i = 0; i < 600 && !Depot::LauncherResult(staging + "\\launcher").count("ended"); ++i)
        ::Sleep(50);
    EXPECT_EQ(LauncherArgv(staging),
              (Argv{staging + "\\launcher\\launch.exe", "-quiet", "-applogloc", log, "-javaoptions", javaOptions,
                    "-cleandir", staging, "-templocation", staging, "-startuplocation", depot.Dir()}));
}

// P0=<P1><P1>, ..., P<depth>=z: <P0> is 2^depth characters.
std::string Doubling(int depth)
{
    std::string properties;
    for (int i = 0; i < depth; ++i)
        properties += "P" + std::to_string(i) + "=<P" + std::to_string(i + 1) + "><P" + std::to_string(i + 1) + ">\r\n";
    return properties + "P" + std::to_string(depth) + "=z\r\n";
}

TEST(Placeholders, NestingSixDeepNamesTheUnpackFolder)
{
    Depot depot;
    MakeDepot(depot, "jretarget=<P0>\r\n", Doubling(6));
    EXPECT_EQ(depot.Run("-quiet -wait").Signed(), 0);
    const std::string target = depot.StagingDir() + "\\" + std::string(64, 'z');
    for (const auto& file : stub::JrePayload())
        EXPECT_EQ(ReadFile(target + "\\" + file.path), file.content) << file.path;
}

TEST(Placeholders, DoublingBeyondTheLongestCommandLineStopsTheLoad)
{
    Depot depot;
    MakeDepot(depot, "jretarget=<P0>\r\n", Doubling(22));
    const auto start = std::chrono::steady_clock::now();
    const auto result = depot.Run("-quiet -wait -nomessage");
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("run with 22 levels of doubling: %lld ms\n", static_cast<long long>(ms));
    EXPECT_EQ(result.Signed(), -200);
    const auto lines = depot.LogLines();
    EXPECT_TRUE(Has(lines, "ERROR: DataControl::GetProperties::property expands beyond 32766 characters=P0"));
    EXPECT_TRUE(Has(lines, "INFO: MessageDisplay=System does not have enough memory. "));
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("Jresize") != std::string::npos; }));
    EXPECT_FALSE(Exists(depot.StagingDir() + "\\launcher\\launch.result.txt"));
}

// Each property fits the bound, but a key that uses several of them does not.
// Read as empty, it would unpack or stage into the default places or end the
// copy list early; the run stops instead, naming the key. A value is read up
// to 4095 characters: nine of 4000 pass the bound.
TEST(Placeholders, KeyBeyondTheBoundStopsTheRun)
{
    const std::string beyond = "<B><B><B><B><B><B><B><B><B>";
    const struct {
        const char* key;
        std::string keys;
        const char* packageCalls; // what the package was asked, one line per call
    } cases[] = {
        {"jretarget", "launch=launcher/launch.exe\r\ncopy1=launcher\r\njretarget=" + beyond, ""},
        {"copy2", "launch=launcher/launch.exe\r\ncopy1=launcher\r\ncopy2=" + beyond, "-z"},
        {"copytarget2", "launch=launcher/launch.exe\r\ncopy1=launcher\r\ncopy2=launcher\r\ncopytarget2=" + beyond,
         "-z"},
        {"launch", "copy1=launcher\r\nlaunch=" + beyond, "-z|-d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Depot depot;
        depot.AddStandard();
        depot.WriteConfig("jre=jre/win/jre.exe\r\n" + c.keys + "\r\n", "B=" + std::string(4000, 'b') + "\r\n");
        EXPECT_EQ(depot.Run("-quiet -wait -nomessage").Signed(), -200);
        const auto lines = depot.LogLines();
        EXPECT_TRUE(
            Has(lines, "ERROR: DataControl::GetProperty::expands beyond 32766 characters=" + std::string(c.key)));
        EXPECT_TRUE(Has(lines, "INFO: MessageDisplay=System does not have enough memory. "));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "INFO: CStartupApp::ExitInstance=-200");
        // Each call is the package's quoted path, then its request.
        const std::string text = ReadFile(depot / "jre\\win\\jre.calls.txt");
        std::string calls;
        for (auto at = text.find("\" -"); at != std::string::npos; at = text.find("\" -", at + 1))
            calls += (calls.empty() ? "" : "|") + text.substr(at + 2, 2);
        EXPECT_EQ(calls, c.packageCalls);
        EXPECT_FALSE(Exists(depot.StagingDir() + "\\launcher\\launch.result.txt"));
    }
}

TEST(SizeReply, ANumberThatIsNoSizeStopsTheRun)
{
    const struct {
        const char* size;
        const char* record;
    } cases[] = {
        {"99999999999999999999", "Jresize=9223372036854775807"},
        {"-5", "Jresize=-5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Depot depot;
        MakeDepot(depot);
        depot.Write("jre\\win\\jre.stub.ini", std::string("[stub]\r\nsize=") + c.size + "\r\n");
        const auto result = depot.Run("-quiet -wait -nomessage");
        EXPECT_EQ(result.Signed(), -200);
        const auto lines = depot.LogLines();
        EXPECT_TRUE(Has(lines, std::string("INFO: Startup::SRun::Start::") + c.record));
        EXPECT_TRUE(Has(lines, "ERROR: Startup::SRun::Start::JreSize::not a size=" + depot / "jre\\win\\jre.exe" +
                                   " answered size=" + c.size));
        EXPECT_TRUE(Has(lines, "INFO: MessageDisplay=Given Java does not exist or imcomplete. "));
        EXPECT_FALSE(Exists(depot.StagingDir() + "\\jre"));
        EXPECT_EQ(lines.back(), "INFO: CStartupApp::ExitInstance=-200");
    }
}

TEST(SizeReply, TheLargestCountIsASizeThatNoVolumeHolds)
{
    Depot depot;
    MakeDepot(depot);
    depot.Write("jre\\win\\jre.stub.ini", "[stub]\r\nsize=9223372036854775807\r\n");
    EXPECT_EQ(depot.Run("-quiet -wait -nomessage").Signed(), -200);
    const auto lines = depot.LogLines();
    // The copies' bytes are added without wrapping to a negative total.
    EXPECT_TRUE(Has(lines, "INFO: Startup::SRun::Start::size=9223372036854775807"));
    EXPECT_TRUE(Has(lines, "ERROR: Startup::SRun::Start::m_nospace=Not enough space."));
}

} // namespace
