// runtimepack: makes a runtime package from a folder, and lists or tests one.
//   runtimepack [options] <folder> <package.exe>
//   runtimepack --list <package.exe> | --test <package.exe>
// Exit codes: 0 done, 1 failed (the reason on standard error), 2 bad usage.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "HostSystem.h"
#include "Inspect.h"
#include "Packer.h"
#include "SourceTree.h"

namespace fs = std::filesystem;
using namespace runtimepack;

namespace {

// The defaults and the level range stand here as plain text. The values in effect come from
// PackOptions and from the checks in main, so a change there has to be made here too.
constexpr char kUsage[] =
    "usage: runtimepack [options] <folder> <package.exe>   make a package of the folder\n"
    "       runtimepack --list <package.exe>               list what a package holds\n"
    "       runtimepack --test <package.exe>               decode and check every file, write nothing\n"
    "       runtimepack --extract <folder> <package.exe>   unpack the package into the folder, here\n"
    "options:\n"
    "  --arch i686|x86_64  the package's machine (default i686: it runs wherever the Bootstrap runs)\n"
    "  --stub <stub.exe>   the stub program to put in front of the payload (default: the kit's\n"
    "                      ../lib/bootstrap-kit/<arch>/runtimestub.exe from runtimepack's folder)\n"
    "  --level N           zstd level, 1 (fast) to 22 (smallest); default 19\n"
    "  --exclude GLOB      leave out what matches, a folder with all it holds (repeatable); GLOB is\n"
    "                      matched against the path inside the folder ('lib/src.zip') or, without a\n"
    "                      '/', against each name at any depth ('*.diz'); '*' and '?' within a name,\n"
    "                      '**' across names, [a-z] a set\n"
    "  --quiet             no progress on standard error\n"
    "  --help, --version\n"
    "Options with a value take it as --option=value too.\n"
    "Exit codes: 0 done, 1 failed (the reason on standard error), 2 bad usage.\n";

// Hands back the exit code for bad usage, so that main can report the problem and leave in one
// return statement.
int Usage(const std::string& problem)
{
    std::fprintf(stderr, "runtimepack: %s\n(runtimepack --help lists the options)\n", problem.c_str());
    return 2;
}

// Rounds to the nearest 1048576 bytes by adding half of that before the shift: 1572864 bytes give
// 2, and 524287 give 0.
unsigned long long Mb(std::uint64_t bytes)
{
    return static_cast<unsigned long long>((bytes + (1 << 19)) >> 20);
}

// hardware_concurrency may answer 0 when the count is not known; the work still needs one thread.
unsigned Threads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

// Progress on standard error: one line redrawn on a terminal; otherwise (a
// log, a pipeline) one line per finished step and, while packing, a line
// every few seconds, so that a long pack is never silent.
class Progress {
public:
    Progress(bool quiet) : m_quiet(quiet), m_terminal(!quiet && IsTerminal(stderr)) {}

    void Walked(const std::string& folder, std::uint64_t files, std::uint64_t folders, std::uint64_t bytes,
                std::uint64_t excludedFiles, std::uint64_t excludedFolders)
    {
        if (m_quiet)
            return;
        std::fprintf(stderr, "runtimepack: %s: %llu files, %llu folders, %llu bytes", folder.c_str(),
                     static_cast<unsigned long long>(files), static_cast<unsigned long long>(folders),
                     static_cast<unsigned long long>(bytes));
        if (excludedFiles + excludedFolders > 0)
            std::fprintf(stderr, " (left out: %llu files, %llu folders)",
                         static_cast<unsigned long long>(excludedFiles),
                         static_cast<unsigned long long>(excludedFolders));
        std::fputc('\n', stderr);
    }

    // Called after each batch of frames. A terminal gets a redraw every time; elsewhere a call
    // within five seconds of the last line is dropped, so a short pack leaves no progress line in
    // a log.
    void Packed(const PackProgress& done, std::uint64_t total)
    {
        if (m_quiet)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!m_terminal && now - m_lastLine < kLineEvery)
            return;
        // An empty tree counts as done, which also avoids a division by zero. Multiplying first
        // keeps the fraction in whole numbers: 50 of 200 gives 5000 / 200 = 25, while 50 / 200
        // would already be 0.
        const unsigned percent = total == 0 ? 100 : static_cast<unsigned>(done.content * 100 / total);
        // On a terminal the carriage return goes back to the start of the line and no newline
        // follows, so the next call writes over this text. The percentage takes three places to
        // keep the rest from shifting at 10 and 100.
        std::fprintf(stderr, "%sruntimepack: packing %3u%% (%llu of %llu MB into %llu MB, %u frames)%s",
                     m_terminal ? "\r" : "", percent, Mb(done.content), Mb(total), Mb(done.written), done.frames,
                     m_terminal ? "" : "\n");
        std::fflush(stderr);
        // Remembers that the cursor stands on an unfinished line, which Finished or Failed must
        // end before other text is written.
        m_drawn = m_terminal;
        m_lastLine = now;
    }

    void Finished(const PackResult& result, int level, unsigned threads)
    {
        if (m_quiet)
            return;
        if (m_drawn)
            std::fputc('\n', stderr);
        std::fprintf(stderr, "runtimepack: packed %llu bytes into %llu frames of zstd level %d on %u threads\n",
                     static_cast<unsigned long long>(result.totalSize), static_cast<unsigned long long>(result.frames),
                     level, threads);
    }

    // Ends the redrawn line so that the error main prints next starts on its own line. It needs no
    // test for quiet: m_drawn is set only in Packed, after that test.
    void Failed()
    {
        if (m_drawn)
            std::fputc('\n', stderr);
    }

private:
    static constexpr std::chrono::seconds kLineEvery{5};
    bool m_quiet;
    bool m_terminal;
    bool m_drawn = false;
    // Starts at construction, so the first line in a log comes after five seconds at the earliest
    // and not with the first batch.
    std::chrono::steady_clock::time_point m_lastLine = std::chrono::steady_clock::now();
};

// Every version but 1 gets the second name, so a further format would need its own case here.
const char* FormatName(std::uint32_t version)
{
    return version == 1 ? "format 1 (one deflate stream)" : "format 2 (zstd frames)";
}

// Serves --list and --test and returns the exit code. Any mode other than --list runs the test, so
// main must send --extract to Extract instead.
int Inspect(const std::string& mode, const std::string& package)
{
    PackageInfo info;
    if (mode == "--list") {
        info = ListPackage(package, [](const Entry& entry) {
            // The path is printed by its length, so it need not end in a zero. The word "folder"
            // fills the column that holds a file's size.
            if (entry.kind == kKindFolder)
                std::printf("%14s  %.*s/\n", "folder", static_cast<int>(entry.path.size()), entry.path.data());
            else
                std::printf("%14llu  %.*s\n", static_cast<unsigned long long>(entry.size),
                            static_cast<int>(entry.path.size()), entry.path.data());
        });
    } else {
        info = TestPackage(package, Threads());
    }
    if (info.fault != Fault::None) {
        // The joining words appear only when there is a name to follow them: a fault may come with
        // no entry, with one, or with a second one in info.twin.
        std::fprintf(stderr, "runtimepack: %s: %s%s%s%s%s\n", package.c_str(), Describe(info.fault),
                     info.at.empty() ? "" : " at ", info.at.c_str(), info.twin.empty() ? "" : " and ",
                     info.twin.c_str());
        return 1;
    }
    std::printf("%s%llu files, %llu folders, %llu bytes; %s", mode == "--test" ? "ok: " : "",
                static_cast<unsigned long long>(info.summary.files),
                static_cast<unsigned long long>(info.summary.folders),
                static_cast<unsigned long long>(info.summary.totalSize), FormatName(info.layout.version));
    // Format 1 is a single stream, so a frame count would say nothing about it. The summary line
    // is written in pieces, and the last one below brings the newline.
    if (info.layout.version != 1)
        std::printf(", %u frames", info.frames);
    std::printf(", %llu bytes of data\n", static_cast<unsigned long long>(info.layout.dataLength));
    return 0;
}

int Extract(const std::string& package, const std::string& folder)
{
    std::string why;
    const PackageInfo info = ExtractPackage(package, fs::path(folder), Threads(), why);
    // When writing failed and ExtractPackage gave a reason, that text is reported instead of the
    // general description. With an empty reason the case falls through to the next test, so the
    // failure is still reported.
    if (info.fault == Fault::WriteFailed && !why.empty()) {
        std::fprintf(stderr, "runtimepack: %s\n", why.c_str());
        return 1;
    }
    if (info.fault != Fault::None) {
        std::fprintf(stderr, "runtimepack: %s: %s%s%s\n", package.c_str(), Describe(info.fault),
                     info.at.empty() ? "" : " at ", info.at.c_str());
        return 1;
    }
    std::printf("%s: %llu files, %llu folders, %llu bytes unpacked into %s\n", package.c_str(),
                static_cast<unsigned long long>(info.summary.files),
                static_cast<unsigned long long>(info.summary.folders),
                static_cast<unsigned long long>(info.summary.totalSize), folder.c_str());
    return 0;
}

} // namespace

// Works in three steps: "--name=value" is split into two words, the words are sorted into options
// and positional arguments, then the chosen job runs. Options may stand before, between or after
// the positional arguments. For --arch, --stub and --level the last one given wins, while
// --exclude adds up.
int main(int argc, char** argv)
{
    PackOptions options;
    options.threads = Threads();
    bool quiet = false;
    std::string inspect;
    std::string extractTo;
    std::vector<std::string> positional;
    // "--level=9" is "--level 9", as other tools take it.
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        const std::size_t equals = word.find('=');
        // The cut is at the first '=', so "--exclude=a=b" becomes "--exclude" and "a=b". Without a
        // '=' find returns npos and the name is the whole word. Only the listed options are split;
        // a folder called "a=b" stays in one piece.
        const std::string name = word.substr(0, equals);
        if (equals != std::string::npos &&
            (name == "--arch" || name == "--stub" || name == "--level" || name == "--exclude" || name == "--list" ||
             name == "--test" || name == "--extract")) {
            words.push_back(name);
            words.push_back(word.substr(equals + 1));
        } else {
            words.push_back(word);
        }
    }
    const int count = static_cast<int>(words.size());
    for (int i = 0; i < count; ++i) {
        const std::string arg = words[i];
        // Words are handled in order, so --help or --version ends the program before later words
        // are checked, but an unknown option in front of it is reported first.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("runtimepack %s (package format %u)\n", BOOT_VERSION, kVersion);
            return 0;
        }
        if (arg == "--quiet" || arg == "-q") {
            quiet = true;
        } else if (arg == "--arch" || arg == "--stub" || arg == "--level" || arg == "--exclude" || arg == "--list" ||
                   arg == "--test" || arg == "--extract") {
            if (i + 1 >= count)
                return Usage(arg + " needs a value");
            // Takes the next word as it is, even with a '-' in front, and moves the loop past it:
            // "--exclude -q" excludes the name "-q" and does not set quiet.
            const std::string value = words[++i];
            if (arg == "--stub") {
                options.stub = fs::path(value);
            } else if (arg == "--exclude") {
                options.excludes.push_back(value);
            } else if (arg == "--list" || arg == "--test" || arg == "--extract") {
                // One string holds the mode, so a second of these options is refused, even the
                // same one again.
                if (!inspect.empty())
                    return Usage("give one of --list, --test and --extract");
                // The package of --list and --test joins the positional arguments, while the
                // folder of --extract is kept apart. In all three modes a correct command line
                // therefore leaves exactly one positional argument, the package.
                inspect = arg;
                if (arg == "--extract")
                    extractTo = value;
                else
                    positional.push_back(value);
            } else if (arg == "--level") {
                char* end = nullptr;
                const long level = std::strtol(value.c_str(), &end, 10);
                // The number must fill the whole value: "9x" stops at the 'x' and "abc" at its
                // first letter. A number too large for long is clamped by strtol and then fails
                // the range test.
                if (value.empty() || *end != '\0' || level < 1 || level > 22)
                    return Usage("--level takes 1 to 22, not " + value);
                options.level = static_cast<int>(level);
            } else if (value == "i686") {
                // Only --arch is left at this point of the chain, so the value alone decides.
                options.arch = Arch::I686;
            } else if (value == "x86_64") {
                options.arch = Arch::X86_64;
            } else {
                return Usage("unknown machine " + value + " (i686 or x86_64)");
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else {
            // A lone '-' lands here as well, since the option test asks for more than one
            // character. A folder whose name begins with '-' has to be written as "./-name".
            positional.push_back(arg);
        }
    }
    if (!inspect.empty()) {
        if (positional.size() != 1)
            return Usage(inspect + " takes one package and nothing else");
        return inspect == "--extract" ? Extract(positional[0], extractTo) : Inspect(inspect, positional[0]);
    }
    if (positional.size() != 2)
        return Usage("give a folder and a package file");
    options.source = fs::path(positional[0]);
    options.output = fs::path(positional[1]);

    // A stub named with --stub is handed on without a look at it here. An empty value, as in
    // "--stub=", counts as none named and starts the search.
    if (options.stub.empty()) {
        const auto candidates = StubCandidates(SelfPath().parent_path(), options.arch);
        for (const auto& candidate : candidates) {
            std::error_code ec;
            // With an error code the test does not throw; a candidate that cannot be examined
            // counts as absent and the next one is tried. The first regular file wins, so the
            // order of StubCandidates matters.
            if (fs::is_regular_file(candidate, ec)) {
                options.stub = candidate;
                break;
            }
        }
        if (options.stub.empty()) {
            std::string looked;
            for (const auto& candidate : candidates)
                looked += "\n  " + Utf8(candidate);
            std::fprintf(stderr, "runtimepack: no stub found; name one with --stub. Looked for:%s\n", looked.c_str());
            return 1;
        }
    }

    // The callbacks below hold this object by reference, so it has to outlive the MakePackage
    // call.
    Progress progress(quiet);
    options.events.walked = [&](std::uint64_t files, std::uint64_t folders, std::uint64_t bytes,
                                std::uint64_t excludedFiles, std::uint64_t excludedFolders) {
        progress.Walked(positional[0], files, folders, bytes, excludedFiles, excludedFolders);
    };
    options.events.unmatched = [](const std::string& pattern) {
        // Printed even with --quiet, as it does not pass through Progress: a pattern without a
        // match may be a typing error.
        std::fprintf(stderr, "runtimepack: note: --exclude %s matched nothing\n", pattern.c_str());
    };
    options.events.packed = [&](const PackProgress& done, std::uint64_t total) { progress.Packed(done, total); };
    const PackResult result = MakePackage(options);
    if (!result.error.empty()) {
        // Must come before the message, or the reason would be appended to the redrawn progress
        // line.
        progress.Failed();
        std::fprintf(stderr, "runtimepack: %s\n", result.error.c_str());
        return 1;
    }
    progress.Finished(result, options.level, options.threads);
    // The result goes to standard output and the progress to standard error, so this line appears
    // with --quiet too and can be captured alone.
    std::printf("%s: %llu files and %llu folders, %llu bytes unpacked; package %llu bytes (stub %llu)\n",
                positional[1].c_str(), static_cast<unsigned long long>(result.files),
                static_cast<unsigned long long>(result.folders), static_cast<unsigned long long>(result.totalSize),
                static_cast<unsigned long long>(result.packageSize), static_cast<unsigned long long>(result.stubSize));
    return 0;
}
