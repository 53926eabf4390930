// setupbrand: writes a branded copy of setup.exe.
// Exit codes: 0 written, 1 failed (the reason on standard error), 2 bad usage.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Brand.h"
#include "BrandArgs.h"
#include "SealDepot.h"

using namespace setupbrand;

namespace {

// Adjacent literals join into one text. It is printed with fputs, so nothing in it is taken as a
// format.
constexpr char kUsage[] = "usage: setupbrand [options] <setup.exe> <branded.exe>\n"
                          "       setupbrand --seal DEPOT [options] <setup.exe> <sealed.exe>\n"
                          "Writes a copy of setup.exe (either build) with the depot's own picture, icon, texts\n"
                          "and log folder. Brand the unsigned program, then sign the branded copy.\n"
                          "options (each --option value or --option=value; texts are UTF-8, any language):\n"
                          "  --splash FILE.bmp        the splash picture: a BMP of the dialog's size (450 x 300)\n"
                          "  --icon FILE.ico          the program's icon\n"
                          "  --caption TEXT           the splash dialog's caption\n"
                          "  --box-caption TEXT       the caption of the no-space box and of the options box\n"
                          "  --log-folder TEXT        the log's folder under the user's application data,\n"
                          "                           e.g. 'Acme\\Quill' (default Vorn\\VornTeldar)\n"
                          "  --company TEXT           the version resource's company name\n"
                          "  --product TEXT           the version resource's product name\n"
                          "  --description TEXT       the version resource's file description\n"
                          "  --copyright TEXT         the version resource's copyright\n"
                          "  --product-version X.Y.Z[.W]  the version resource's product version, three or\n"
                          "                           four numbers from 0 to 65535 (a build number in W)\n"
                          "  --seal DEPOT             seal the depot: every file a run of it reads, with its size\n"
                          "                           and SHA-256, written into the program, which then refuses\n"
                          "                           a depot changed in any way. The depot check makes the list\n"
                          "                           (depotcheck under Wine) for a program of <sealed.exe>'s file\n"
                          "                           name, which must lie in the depot under that name; a depot\n"
                          "                           it finds errors in is not sealed. Brand, check, seal, sign.\n"
                          "  --help, --version\n"
                          "What still names the Bootstrap after branding, on purpose: its own file version\n"
                          "(the build it is, for support), its internal and original file names, and its\n"
                          "file description unless --description is given.\n"
                          "The branded file is written under a new name beside it and renamed into place;\n"
                          "a branded file that is a link is refused.\n"
                          "Exit codes: 0 written, 1 failed (the reason on standard error), 2 bad usage.\n";

// Returns the exit code for bad usage, so that main can report and leave in one statement; Fail
// does the same for code 1.
int Usage(const std::string& problem)
{
    std::fprintf(stderr, "setupbrand: %s\n(setupbrand --help lists the options)\n", problem.c_str());
    return 2;
}

int Fail(const std::string& problem)
{
    std::fprintf(stderr, "setupbrand: %s\n", problem.c_str());
    return 1;
}

// The whole file, or false with the system's reason.
bool ReadFile(const std::string& path, Bytes& bytes, std::string& reason)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        reason = path + ": " + std::strerror(errno);
        return false;
    }
    // Cleared only once the file is open: if opening fails, the caller's bytes stay as they were.
    bytes.clear();
    std::uint8_t buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    // fread returns 0 both at the end and on an error, and only ferror tells them apart. errno is
    // kept because fclose may change it.
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed) {
        reason = path + ": " + std::strerror(error);
        return false;
    }
    return true;
}

// Written to a new file of a random name beside the target (never through a
// link), given its mode through the open file and renamed over the target, so
// that a failure never leaves half a program and nothing else is written;
// executable like the program it was made from. A target that is a link is
// refused.
bool WriteFile(const std::string& path, const Bytes& bytes, mode_t mode, std::string& reason)
{
    struct stat status {};
    // lstat looks at the link itself where stat would follow it. A target that does not exist yet
    // makes lstat fail, which is no problem here.
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        reason = path + ": a link; name the file itself";
        return false;
    }
    // In the target's own folder, because rename cannot move a file to another file system.
    std::string temporary = path + ".XXXXXX";
    // Fills in the X's and creates the file readable and writable by its owner only; the wanted
    // mode comes after the bytes.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        reason = path + ": cannot make a file beside it: " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    int error = 0;
    // One write may take only part of the bytes, so `done` moves on by what was taken. Empty input
    // skips the loop and leaves an empty file.
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        ok = wrote > 0;
        // A write that takes nothing sets no errno, so it is reported as a full disk. The value
        // matters only when `ok` is false.
        error = wrote < 0 ? errno : ENOSPC;
        done += ok ? static_cast<std::size_t>(wrote) : 0;
    }
    // Unlike the mode given when a file is created, fchmod's is not narrowed by the umask.
    if (ok && ::fchmod(fd, mode) != 0) {
        ok = false;
        error = errno;
    }
    // Closing can bring up a write error that was held back, so it is checked before the rename.
    // An earlier error keeps its place in the message.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // rename replaces the target in one step: another process sees either the old program or the
    // whole new one.
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        reason = path + ": " + std::strerror(error);
    }
    return ok;
}

} // namespace

// Reads all the input, makes the manifest if one is asked for, brands in memory and writes last,
// so any failure before WriteFile leaves the target untouched.
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    BrandArgs parsed = ParseBrandArgs(args);
    // Help and version are answered before the parser's problem is looked at, so they work on an
    // otherwise faulty command line.
    if (parsed.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (parsed.version) {
        std::printf("setupbrand %s\n", BOOT_VERSION);
        return 0;
    }
    if (!parsed.problem.empty())
        return Usage(parsed.problem);

    std::string reason;
    Bytes program;
    if (!ReadFile(parsed.input, program, reason))
        return Fail(reason);
    if (!parsed.splashPath.empty()) {
        // The optional is given an empty value first, because ReadFile fills an existing object.
        parsed.inputs.splashBmp.emplace();
        if (!ReadFile(parsed.splashPath, *parsed.inputs.splashBmp, reason))
            return Fail(reason);
    }
    if (!parsed.iconPath.empty()) {
        parsed.inputs.iconIco.emplace();
        if (!ReadFile(parsed.iconPath, *parsed.inputs.iconIco, reason))
            return Fail(reason);
    }

    if (!parsed.sealDepot.empty()) {
        // A program that cannot be branded (signed, damaged) is refused before the check runs.
        Bytes unchanged;
        // A trial run with no changes asked for; its output is thrown away and only the problem
        // counts.
        if (std::string problem = BrandProgram(program, BrandInputs{}, unchanged); !problem.empty())
            return Fail(problem.rfind("setup.exe: ", 0) == 0 ? parsed.input + problem.substr(9) : problem);
        // The name the program has in the depot, which decides its setup data file.
        const auto slash = parsed.output.rfind('/');
        // "out/Acme.exe" gives "Acme.exe". This name goes both to the depot check and, through the
        // inputs, to the branding.
        parsed.inputs.sealProgram = slash == std::string::npos ? parsed.output : parsed.output.substr(slash + 1);
        parsed.inputs.sealManifest.emplace();
        if (std::string why =
                ManifestFromCheck(parsed.sealDepot, parsed.inputs.sealProgram, ReadFile, *parsed.inputs.sealManifest);
            !why.empty())
            return Fail(why);
    }

    Bytes branded;
    std::string problem = BrandProgram(program, parsed.inputs, branded);
    // Only the leading word is swapped and the colon stays: "splash: too big" loses its first 6
    // characters and becomes "my.bmp: too big". A problem with another beginning is shown as it
    // is.
    if (!problem.empty()) {
        // Name the files by what the user gave.
        if (problem.rfind("setup.exe: ", 0) == 0)
            problem = parsed.input + problem.substr(9);
        else if (problem.rfind("splash: ", 0) == 0)
            problem = parsed.splashPath + problem.substr(6);
        else if (problem.rfind("icon: ", 0) == 0)
            problem = parsed.iconPath + problem.substr(4);
        return Fail(problem);
    }

    struct stat status {};
    // The mask keeps the plain permission bits and drops set-user-id and the like. If the input
    // can no longer be examined, 0755 keeps the copy executable.
    const mode_t mode = ::stat(parsed.input.c_str(), &status) == 0 ? (status.st_mode & 0777) : 0755;
    if (!WriteFile(parsed.output, branded, mode, reason))
        return Fail(reason);
    return 0;
}
