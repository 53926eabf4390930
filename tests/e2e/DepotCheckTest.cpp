// depotcheck.exe against depots on disk: the sample depot is sound; each
// broken depot, one fault at a time, is reported with its file and key and
// exit code 1; bad usage gives 2. The check writes no log and makes nothing
// under its staging folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>

#include "Depot.h"

using namespace testing_support;

namespace e2e {
namespace {

struct CheckRun {
    ProcessResult process;
    std::string output;
    std::vector<std::string> lines;

    // A finding of both platforms names both sections ("[win] [wx6]"): a
    // prefix with either alone matches it too.
    bool HasLineStarting(const std::string& prefix) const
    {
        for (const std::string& line : lines) {
            const auto both = line.find(" [win] [wx6]");
            std::string win = line, wx6 = line;
            if (both != std::string::npos) {
                win.erase(both + 6, 6);
                wx6.erase(both, 6);
            }
            if (line.rfind(prefix, 0) == 0 || win.rfind(prefix, 0) == 0 || wx6.rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }
    int CountStarting(const std::string& prefix) const
    {
        int count = 0;
        for (const std::string& line : lines)
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
};

CheckRun RunCheck(const std::string& args, const EnvChanges& env = {})
{
    CheckRun run;
    run.process = RunProcessWithOutput("\"" + BinDir() + "\\depotcheck.exe\" " + args, run.output, env);
    std::istringstream in(run.output);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        run.lines.push_back(line);
    }
    return run;
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

constexpr char kSoundKeys[] = "jre=jre/win/jre.exe\r\n"
                              "jretarget=runtime\r\n"
                              "launch=launcher/launch.exe\r\n"
                              "copy1=launcher\r\n"
                              "copy2=payload\r\n"
                              "copytarget2=docs-<VER>\r\n";

// The standard programs, the launcher staged by copy1 and a small tree by copy2.
void WriteSound(const Depot& depot, const std::string& keys = kSoundKeys, const std::string& properties = "")
{
    depot.AddStandard();
    depot.Write("payload\\a.txt", "alpha");
    depot.Write("payload\\sub\\b.txt", "beta");
    depot.WriteConfig(keys, "VER=1.0\r\n" + properties);
}

TEST(DepotCheck, SampleDepotIsSoundAndNothingIsWritten)
{
    TempDir scratch;
    const std::string profile = scratch / "profile";
    MakeDirs(profile);
    const std::string staging = scratch / "stage";

    const CheckRun run =
        RunCheck("--run-package --staging " + Quoted(staging) + " " + Quoted(BinDir() + "\\sample-depot"),
                 {{"USERPROFILE", profile}});
    ASSERT_TRUE(run.process.started);
    EXPECT_EQ(run.process.exitCode, 0u) << run.output;
    EXPECT_EQ(run.CountStarting("ERROR"), 0) << run.output;
    // The one warning: the sample's setup.exe is not signed.
    EXPECT_EQ(run.CountStarting("WARNING"), 1) << run.output;
    EXPECT_TRUE(run.HasLineStarting("WARNING setup.exe: not signed: ")) << run.output;
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "SUMMARY 0 errors, 1 warning: a run would succeed on a volume with room");
    for (const char* platform : {"[win]", "[wx6]"}) {
        const std::string prefix = std::string("INFO Teldar.ini ") + platform;
        EXPECT_TRUE(run.HasLineStarting(prefix + " jre: unpacked size ")) << run.output;
        EXPECT_TRUE(run.HasLineStarting(prefix + " copy2: payload -> " + staging + "\\VornTeldar-2.4: 4 files"))
            << run.output;
        EXPECT_TRUE(run.HasLineStarting(prefix + " launch: launcher " + staging + "\\launcher\\launcher.exe staged"))
            << run.output;
        EXPECT_TRUE(run.HasLineStarting(prefix + ": total ")) << run.output;
    }
    // No log, no staging folder, no folder of a tree's target.
    EXPECT_FALSE(Exists(profile + "\\AppData")) << run.output;
    EXPECT_FALSE(Exists(staging));
}

TEST(DepotCheck, NamedProgramReadsItsOwnDataFile)
{
    Depot depot;
    depot.AddStandard("install.exe");
    depot.WriteConfig("jre=jre/win/jre.exe\r\nlaunch=launcher/launch.exe\r\ncopy1=launcher\r\n");

    const CheckRun named = RunCheck("--exe-name install " + Quoted(depot.Dir()));
    EXPECT_EQ(named.process.exitCode, 0u) << named.output;
    EXPECT_EQ(named.CountStarting("ERROR"), 0) << named.output;

    const CheckRun plain = RunCheck(Quoted(depot.Dir()));
    EXPECT_EQ(plain.process.exitCode, 1u) << plain.output;
    EXPECT_TRUE(plain.HasLineStarting("ERROR setup.exe: not found")) << plain.output;
    EXPECT_TRUE(plain.HasLineStarting("ERROR setup.dat: not found")) << plain.output;
}

// The launcher may come with the runtime: only the package's unpack can tell,
// and the check tries it in a scratch folder that it removes again.
TEST(DepotCheck, LauncherFromTheUnpackIsTriedWithRunPackage)
{
    Depot depot;
    depot.AddStandard();
    // The stand-in package unpacks bin\java.txt among its payload.
    depot.WriteConfig("jre=jre/win/jre.exe\r\njretarget=runtime\r\nlaunch=runtime/bin/java.txt\r\n");
    TempDir scratch;
    const EnvChanges env = {{"TMP", scratch.Path()}, {"TEMP", scratch.Path()}};

    const CheckRun untried = RunCheck(Quoted(depot.Dir()), env);
    EXPECT_EQ(untried.process.exitCode, 0u) << untried.output;
    EXPECT_TRUE(untried.HasLineStarting("WARNING Teldar.ini [win] launch: no copy entry stages ")) << untried.output;

    const CheckRun tried = RunCheck("--run-package " + Quoted(depot.Dir()), env);
    EXPECT_EQ(tried.process.exitCode, 0u) << tried.output;
    EXPECT_FALSE(tried.HasLineStarting("WARNING Teldar.ini [win] launch:")) << tried.output;
    EXPECT_TRUE(tried.HasLineStarting("INFO Teldar.ini [win] jre: unpacks 4 files, 70074 bytes")) << tried.output;
    // The stand-in unpacks bin\java.txt, not the Windows runtime's bin\java.exe.
    EXPECT_TRUE(tried.HasLineStarting("WARNING Teldar.ini [win] jre: the package holds no Windows runtime"))
        << tried.output;
    EXPECT_TRUE(tried.HasLineStarting("INFO Teldar.ini [win] launch: launcher ")) << tried.output;
    EXPECT_TRUE(Snapshot(scratch.Path()).empty()) << "the scratch unpack stays behind";

    // A reply that gives less than the package unpacks: the space check would count too little.
    depot.Write("jre\\win\\jre.stub.ini", "[stub]\r\nsize=1000\r\n");
    const CheckRun small = RunCheck("--run-package " + Quoted(depot.Dir()), env);
    EXPECT_EQ(small.process.exitCode, 0u) << small.output;
    EXPECT_TRUE(small.HasLineStarting("WARNING Teldar.ini [win] jre: unpacks 70074 bytes, more than the 1000"))
        << small.output;

    depot.WriteConfig("jre=jre/win/jre.exe\r\njretarget=runtime\r\nlaunch=runtime/bin/other.exe\r\n");
    const CheckRun missing = RunCheck("--run-package " + Quoted(depot.Dir()), env);
    EXPECT_EQ(missing.process.exitCode, 1u) << missing.output;
    EXPECT_TRUE(missing.HasLineStarting("ERROR Teldar.ini [win] launch: no copy entry and no unpack puts a file at "))
        << missing.output;

    // Not a program: the run could neither ask it nor unpack it.
    depot.Write("jre\\win\\jre.exe", "not a program");
    const CheckRun broken = RunCheck("--run-package " + Quoted(depot.Dir()), env);
    EXPECT_EQ(broken.process.exitCode, 1u) << broken.output;
    EXPECT_TRUE(
        broken.HasLineStarting("ERROR Teldar.ini [win] jre: the package could not be started for its size query"))
        << broken.output;
    // With the system's reason, never that alone.
    EXPECT_NE(broken.output.find("jre.exe\" -z (error " + std::to_string(ERROR_BAD_EXE_FORMAT) + ": "),
              std::string::npos)
        << broken.output;
    EXPECT_TRUE(Snapshot(scratch.Path()).empty()) << "the scratch unpack stays behind";
}

struct Fault {
    const char* name;
    std::function<void(const Depot&)> apply;
    std::string expected;                  // the start of the ERROR line, for [win]
    std::string options = "--run-package"; // the check's options, before the depot
};

// The machine in a program's COFF header, changed in place: the program no
// longer runs, but reads as built for that machine.
void SetMachine(const std::string& path, std::uint16_t machine)
{
    std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 0x40u);
    const std::uint32_t pe = static_cast<unsigned char>(bytes[0x3c]) | static_cast<unsigned char>(bytes[0x3d]) << 8;
    ASSERT_EQ(bytes.compare(pe, 4, std::string("PE\0\0", 4)), 0);
    bytes[pe + 4] = static_cast<char>(machine & 0xff);
    bytes[pe + 5] = static_cast<char>(machine >> 8);
    WriteFile(path, bytes);
}

constexpr char kStaging[] = "C:\\Users\\XXXXXXXXXXXXXXXXXXXX\\AppData\\Local\\Temp\\_setup12345";

std::string Repeat(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

std::string Keys(const std::string& replace, const std::string& with)
{
    std::string keys = kSoundKeys;
    const auto at = keys.find(replace);
    return keys.replace(at, replace.size(), with);
}

// The stand-in package's last frame with one byte flipped: the index stays
// sound, the data does not.
void FlipLastFrame(const Depot& depot)
{
    const std::string path = depot / "jre\\win\\jre.exe";
    std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 32u);
    std::uint64_t indexLength = 0;
    for (int i = 7; i >= 0; --i)
        indexLength = indexLength << 8 | static_cast<unsigned char>(bytes[bytes.size() - 24 + i]);
    ASSERT_GT(bytes.size(), 32 + indexLength + 20);
    bytes[bytes.size() - 32 - indexLength - 20] ^= 0x5a;
    WriteFile(path, bytes);
}

const Fault kFaults[] = {
    {"setup_exe_not_a_program", [](const Depot& d) { d.Write("setup.exe", "not a program"); },
     "ERROR setup.exe: not a Windows program: "},
    {"setup_dat_missing", [](const Depot& d) { ::DeleteFileA((d / "setup.dat").c_str()); },
     "ERROR setup.dat: not found: "},
    {"inifile_names_missing_file", [](const Depot& d) { d.Write("setup.dat", "[default]\r\ninifile=Gone.ini\r\n"); },
     "ERROR setup.dat [win] inifile: launch configuration not found or cannot be opened: "},
    {"jre_key_missing", [](const Depot& d) { WriteSound(d, Keys("jre=jre/win/jre.exe\r\n", "")); },
     "ERROR Teldar.ini [win] jre: key missing"},
    {"package_missing", [](const Depot& d) { ::DeleteFileA((d / "jre\\win\\jre.exe").c_str()); },
     "ERROR Teldar.ini [win] jre: runtime package not found or cannot be opened: "},
    {"unknown_placeholder", [](const Depot& d) { WriteSound(d, Keys("docs-<VER>", "docs-<VERSION>")); },
     "ERROR Teldar.ini [win] copy2: unknown placeholder <VERSION>: "},
    {"target_leaves_staging", [](const Depot& d) { WriteSound(d, Keys("docs-<VER>", "..\\..\\outside")); },
     "ERROR Teldar.ini [win] copy2: target outside the staging folder: "},
    // A value is read up to 4095 characters; nine of them in a row pass the bound.
    {"property_beyond_bound",
     [](const Depot& d) {
         WriteSound(d, kSoundKeys, "A=" + Repeat("<B>", 9) + "\r\nB=" + std::string(4000, 'b') + "\r\n");
     },
     "ERROR Teldar.ini [properties]: property expands beyond 32766 characters: A"},
    {"key_beyond_bound",
     [](const Depot& d) {
         WriteSound(d, Keys("docs-<VER>", Repeat("<B>", 9)), "B=" + std::string(4000, 'b') + "\r\n");
     },
     "ERROR Teldar.ini [win] copy2: expands beyond 32766 characters: copytarget2"},
    {"size_reply_not_a_size",
     [](const Depot& d) { d.Write("jre\\win\\jre.stub.ini", "[stub]\r\nreply=size=-5\\r\\n\r\n"); },
     "ERROR Teldar.ini [win] jre: the package answered size=-5, which is no size"},
    // As a package signed after it was packed: it runs, but brings nothing.
    {"package_unpacks_nothing", [](const Depot& d) { d.Write("jre\\win\\jre.stub.ini", "[stub]\r\nunpack=0\r\n"); },
     "ERROR Teldar.ini [win] jre: the package unpacks no file: "},
    {"unpack_leaves_staging", [](const Depot& d) { WriteSound(d, Keys("jretarget=runtime", "jretarget=..\\..\\rt")); },
     "ERROR Teldar.ini [win] jretarget: unpack target outside the staging folder: "},
    // The staging folder is 60 characters: 200 more make a file path of 265.
    {"path_too_long", [](const Depot& d) { WriteSound(d, Keys("docs-<VER>", std::string(200, 'p'))); },
     "ERROR Teldar.ini [win] copy2: path too long: "},
    // A folder of 60 + 1 + 190 = 251 characters: too long to create, though
    // the file's path (257) would fit.
    {"folder_too_long",
     [](const Depot& d) {
         WriteSound(d, std::string(kSoundKeys) + "copy3=payload/a.txt\r\ncopytarget3=" + std::string(190, 'f') +
                           "\\a.txt\r\n");
     },
     "ERROR Teldar.ini [win] copy3: path too long: "},
    {"launcher_missing", [](const Depot& d) { WriteSound(d, Keys("launcher/launch.exe", "launcher/other.exe")); },
     "ERROR Teldar.ini [win] launch: no copy entry and no unpack puts a file at "},
    // Caught without running the package: a text file, and a program that
    // carries no package.
    {"package_is_text", [](const Depot& d) { d.Write("jre\\win\\jre.exe", "not a program\r\n"); },
     "ERROR Teldar.ini [win] jre: not a runtime package: not a Windows program: ", ""},
    {"package_without_trailer", [](const Depot& d) { d.CopyBin("launcherstub.exe", "jre\\win\\jre.exe"); },
     "ERROR Teldar.ini [win] jre: not a runtime package: a program without a package trailer", ""},
    // A program that ends in a trailer's last bytes is no package: the index is read and checked.
    {"package_is_a_trailer_only",
     [](const Depot& d) {
         const std::string package = ReadFile(d / "jre\\win\\jre.exe");
         d.Write("jre\\win\\jre.exe", ReadFile(d / "launcher\\launch.exe") + package.substr(package.size() - 32));
     },
     "ERROR Teldar.ini [win] jre: the package is damaged: ", ""},
    // Read whole natively, as runtimepack --test reads it, with --run-package or without.
    {"package_frame_flipped", FlipLastFrame, "ERROR Teldar.ini [win] jre: the package is damaged: ", ""},
    {"package_frame_flipped_run", FlipLastFrame, "ERROR Teldar.ini [win] jre: the package is damaged: "},
    {"package_unpack_fails",
     [](const Depot& d) { d.Write("jre\\win\\jre.stub.ini", "[stub]\r\nunpack_exit_code=2\r\n"); },
     "ERROR Teldar.ini [win] jre: the package's unpack exits 2: the package is damaged or unsafe"},
    // The unpacked tree against the index: a file short of what the index gives.
    {"package_unpacks_other_files", [](const Depot& d) { d.Write("jre\\win\\jre.stub.ini", "[stub]\r\nunpack=0\r\n"); },
     "ERROR Teldar.ini [win] jre: 4 files of the package's index not unpacked: "},
    // Names Windows refuses or merges in a copied tree: depotcheck_names_test.py
    // makes them on the Linux side, where Wine cannot.
    // The package (x86_64, as this build) beside a setup.exe built for i686.
    {"package_machine_differs", [](const Depot& d) { SetMachine(d / "setup.exe", 0x014c); },
     "ERROR Teldar.ini [win] jre: the package is an x86_64 program and setup.exe an i686 one: it cannot run on "
     "32-bit Windows, where setup.exe runs; pack it with --arch i686: "},
    // copy2 stages payload\sub\b.txt; copy3 a file where that folder goes.
    {"target_inside_a_file",
     [](const Depot& d) {
         WriteSound(d, std::string(kSoundKeys) + "copy3=payload/a.txt\r\ncopytarget3=docs-<VER>/sub\r\n");
     },
     std::string("ERROR Teldar.ini [win] copy2: target ") + kStaging + "\\docs-1.0\\sub\\b.txt lies inside " +
         kStaging + "\\docs-1.0\\sub, a file that copy3 stages: the copy pass cannot make both"},
    {"file_where_the_runtime_goes",
     [](const Depot& d) { WriteSound(d, std::string(kSoundKeys) + "copy3=payload/a.txt\r\ncopytarget3=runtime\r\n"); },
     std::string("ERROR Teldar.ini [win] copy3: target ") + kStaging + "\\runtime is a file where the runtime is "},
};

void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.name;
}

class DepotFault : public testing::TestWithParam<Fault> {};

TEST_P(DepotFault, IsReportedWithItsKeyAndFailsTheCheck)
{
    const Fault& fault = GetParam();
    Depot depot;
    WriteSound(depot);
    // The sound depot first, so that the fault alone makes the difference.
    const CheckRun sound = RunCheck("--run-package " + Quoted(depot.Dir()));
    ASSERT_EQ(sound.process.exitCode, 0u) << sound.output;

    fault.apply(depot);
    const CheckRun run = RunCheck(fault.options + " " + Quoted(depot.Dir()));
    EXPECT_EQ(run.process.exitCode, 1u) << run.output;
    EXPECT_TRUE(run.HasLineStarting(fault.expected)) << run.output;
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back().rfind("SUMMARY ", 0), 0u) << run.output;
    EXPECT_NE(run.lines.back().find(": a run would fail"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Faults, DepotFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// A check this machine cannot make is no fault of the depot: its own line,
// its own exit code (3), and the depot sound first.
TEST(DepotCheck, WhatThisMachineCannotCheckIsItsOwnVerdict)
{
    Depot depot;
    WriteSound(depot);
    ASSERT_EQ(RunCheck("--run-package --timeout 30 " + Quoted(depot.Dir())).process.exitCode, 0u);

    // A package that does not end: ended at the limit, where a run would wait.
    depot.Write("jre\\win\\jre.stub.ini", "[stub]\r\ndelay_ms=60000\r\n");
    const CheckRun slow = RunCheck("--run-package --timeout 1 " + Quoted(depot.Dir()));
    EXPECT_EQ(slow.process.exitCode, 3u) << slow.output;
    EXPECT_TRUE(slow.HasLineStarting("NOT CHECKED Teldar.ini [win] jre: the package did not end within 1 seconds"))
        << slow.output;
    EXPECT_EQ(slow.CountStarting("ERROR"), 0) << slow.output;
    ASSERT_FALSE(slow.lines.empty());
    EXPECT_NE(slow.lines.back().find("not checked here"), std::string::npos) << slow.output;

    // A 32-bit depot on a system without a 32-bit side (wine64 alone): the
    // package reads sound, and cannot be started here.
    depot.Write("jre\\win\\jre.stub.ini", "[stub]\r\n");
    SetMachine(depot / "setup.exe", 0x014c);
    SetMachine(depot / "jre\\win\\jre.exe", 0x014c);
    const CheckRun i686 = RunCheck("--run-package " + Quoted(depot.Dir()));
    EXPECT_EQ(i686.process.exitCode, 3u) << i686.output;
    EXPECT_TRUE(i686.HasLineStarting("NOT CHECKED Teldar.ini [win] jre: a 32-bit package, and this machine starts no "
                                     "32-bit program"))
        << i686.output;
    EXPECT_EQ(i686.CountStarting("ERROR"), 0) << i686.output;
    // Without --run-package nothing is started: the depot is sound.
    EXPECT_EQ(RunCheck(Quoted(depot.Dir())).process.exitCode, 0u);
}

// 64-bit Windows runs a 32-bit package: a warning that says so, not a failure.
TEST(DepotCheck, AnI686PackageBesideAnX86_64SetupIsAWarning)
{
    Depot depot;
    WriteSound(depot);
    SetMachine(depot / "jre\\win\\jre.exe", 0x014c);
    const CheckRun run = RunCheck(Quoted(depot.Dir()));
    EXPECT_EQ(run.process.exitCode, 0u) << run.output;
    EXPECT_TRUE(run.HasLineStarting("WARNING Teldar.ini [win] jre: the package is an i686 program and setup.exe an "
                                    "x86_64 one: it runs, as a 32-bit program on the 64-bit Windows that setup.exe "
                                    "needs; pack it with --arch x86_64"))
        << run.output;
    EXPECT_EQ(run.CountStarting("ERROR"), 0) << run.output;
}

// A launch configuration whose bytes Windows will read otherwise than they
// were written: the warning the run writes, as a finding; strict, it fails
// the check.
TEST(DepotCheck, LaunchConfigurationInUtf8WithoutAMarkIsAWarning)
{
    Depot depot;
    WriteSound(depot, kSoundKeys, "PRODUCT=Produkt-\xc4\x81\r\n");
    const CheckRun run = RunCheck(Quoted(depot.Dir()));
    EXPECT_EQ(run.process.exitCode, 0u) << run.output;
    EXPECT_TRUE(run.HasLineStarting("WARNING Teldar.ini [properties]: bytes above 127 without a byte-order mark are "
                                    "read in the ANSI code page"))
        << run.output;
    const CheckRun strict = RunCheck("--strict " + Quoted(depot.Dir()));
    EXPECT_EQ(strict.process.exitCode, 1u) << strict.output;
    EXPECT_EQ(strict.lines.back().rfind("SUMMARY 0 errors, "), 0u) << strict.output;
    EXPECT_NE(strict.lines.back().find(" warnings: the check fails (--strict: a warning fails it)"), std::string::npos)
        << strict.output;
}

TEST(DepotCheck, HelpAndVersion)
{
    for (const char* help : {"--help", "-h", "--run-package --help"}) {
        const CheckRun run = RunCheck(help);
        EXPECT_EQ(run.process.exitCode, 0u) << help << "\n" << run.output;
        EXPECT_EQ(run.output.rfind("usage: depotcheck", 0), 0u) << help << "\n" << run.output;
        EXPECT_EQ(run.output.find("unknown option"), std::string::npos) << run.output;
    }
    const CheckRun version = RunCheck("--version");
    EXPECT_EQ(version.process.exitCode, 0u);
    EXPECT_EQ(version.lines, std::vector<std::string>{"depotcheck " BOOT_VERSION}) << version.output;
}

TEST(DepotCheck, BadUsageGivesTwo)
{
    Depot depot;
    WriteSound(depot);
    TempDir scratch;
    const std::string existing = scratch.Path();
    const std::string cases[] = {
        "",
        "--bogus " + Quoted(depot.Dir()),
        Quoted(depot.Dir()) + " " + Quoted(depot.Dir()),
        "--exe-name",
        "--timeout 0 " + Quoted(depot.Dir()),
        "--timeout soon " + Quoted(depot.Dir()),
        "--exe-name sub\\setup.exe " + Quoted(depot.Dir()),
        "--staging relative\\stage " + Quoted(depot.Dir()),
        "--staging " + Quoted(existing) + " " + Quoted(depot.Dir()),
        Quoted(depot / "no such folder"),
        Quoted(depot / "setup.dat"),
    };
    for (const std::string& args : cases) {
        const CheckRun run = RunCheck(args);
        EXPECT_EQ(run.process.exitCode, 2u) << args << "\n" << run.output;
        // What was wrong and where the options are, not the whole usage text.
        EXPECT_NE(run.output.find("(depotcheck --help lists the options)"), std::string::npos) << args << "\n"
                                                                                               << run.output;
        EXPECT_EQ(run.output.find("usage: depotcheck"), std::string::npos) << args << "\n" << run.output;
    }
}

} // namespace
} // namespace e2e
