/*
 * Turns the words of the command line into a ParsedArgs, and supplies the texts for help and for
 * bad usage. Parsing makes three passes: options written with an equals sign are split in two, a
 * request for help or the version is looked for, and only then are the words read from left to
 * right. The first fault in that last pass ends it through Fail, so a caller sees either a full
 * set of values or one error. Nothing here touches the disk: paths are judged by their spelling
 * alone.
 */
#include "CheckArgs.h"

#include <string>

namespace depotcheck {

namespace {

// Compares the last four characters with upper case folded, so "Setup.EXE" counts and
// "setup.exe.bak" does not.
bool EndsWithExe(const std::string& name)
{
    // Without this, size() - 4 would wrap round for a shorter name and substr would throw.
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return tail == ".exe";
}

// Looks at the start of the path only: a drive letter, a colon and a slash of either kind, or two
// backslashes. "C:\\x" passes; "C:x" and "\\x" do not, as they depend on the current folder or
// drive.
bool IsFullPath(const std::string& path)
{
    const bool drive = path.size() >= 3 && ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')) &&
                       path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    const bool unc = path.size() >= 3 && path[0] == '\\' && path[1] == '\\';
    return drive || unc;
}

// ok stays false and args keep their defaults: what was parsed before the fault is dropped.
ParsedArgs Fail(const std::string& error)
{
    ParsedArgs parsed;
    parsed.error = error;
    return parsed;
}

} // namespace

ParsedArgs ParseCheckArgs(const std::vector<std::string>& given)
{
    // "--exe-name=install" is "--exe-name install", as the kit's other tools take it.
    std::vector<std::string> words;
    for (const std::string& word : given) {
        // The cut is at the first equals sign, so "--exe-name=a=b" gives the value "a=b". A word
        // without one is taken whole, since substr up to npos is the full text.
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        // Only options that take a value are split. "--json=1" stays one word and ends as an
        // unknown option, and a depot folder such as "C:\\a=b" keeps its name. A new option with a
        // value has to be added here as well as in the chain below.
        if (equals != std::string::npos && (name == "--exe-name" || name == "--staging" || name == "--timeout" ||
                                            name == "--signatures" || name == "--seal-manifest")) {
            words.push_back(name);
            words.push_back(word.substr(equals + 1));
        } else {
            words.push_back(word);
        }
    }
    ParsedArgs parsed;
    // Done before any other check, so help is given even when the rest of the line is wrong. The
    // first such word decides: "--help --version" gives help. args.depot is still empty then, so a
    // caller must look at request before using args.
    for (const std::string& word : words) {
        if (word == "--help" || word == "-h" || word == "--version") {
            parsed.ok = true;
            parsed.request = word == "--version" ? Request::kVersion : Request::kHelp;
            return parsed;
        }
    }
    bool haveDepot = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--timeout") {
            // "--timeout=" was split into the option and an empty word, so it is caught here just
            // as a missing last word is. The next word counts as the value even when it starts
            // with a dash.
            if (i + 1 >= words.size() || words[i + 1].empty())
                return Fail(word + " needs a value");
            const std::string& value = words[++i];
            unsigned long seconds = 0;
            // Six digits at most keeps the result within 999999, which fits any unsigned long. The
            // loop runs on after a bad character, but digits stays false from there and the sum is
            // thrown away. For "60" it goes 0, 6, 60.
            bool digits = value.size() <= 6;
            for (const char c : value) {
                digits = digits && c >= '0' && c <= '9';
                seconds = seconds * 10 + static_cast<unsigned long>(c - '0');
            }
            if (!digits || seconds == 0)
                return Fail("--timeout takes a number of seconds from 1 to 999999: " + value);
            parsed.args.timeoutSeconds = static_cast<unsigned>(seconds);
        } else if (word == "--exe-name" || word == "--staging") {
            if (i + 1 >= words.size() || words[i + 1].empty())
                return Fail(word + " needs a value");
            const std::string& value = words[++i];
            if (word == "--exe-name") {
                // A colon is refused along with the slashes, since "C:setup" would name a drive.
                if (value.find_first_of("\\/:") != std::string::npos)
                    return Fail("--exe-name takes a file name, not a path: " + value);
                // "install" becomes "install.exe", while "Setup.EXE" keeps its own spelling.
                parsed.args.exeName = EndsWithExe(value) ? value : value + ".exe";
            } else {
                if (!IsFullPath(value))
                    return Fail("--staging takes a full path (X:\\... or \\\\server\\share\\...): " + value);
                parsed.args.staging = value;
                // "D:\\stage\\\\" becomes "D:\\stage". Stopping at three characters keeps the root
                // "C:\\" whole, as "C:" would mean the current folder of that drive.
                while (parsed.args.staging.size() > 3 &&
                       (parsed.args.staging.back() == '\\' || parsed.args.staging.back() == '/'))
                    parsed.args.staging.pop_back();
            }
        } else if (word == "--signatures") {
            if (i + 1 >= words.size() || words[i + 1].empty())
                return Fail(word + " needs a value");
            parsed.args.signatures = words[++i];
        } else if (word == "--list-signed") {
            parsed.args.listSigned = true;
        } else if (word == "--seal-manifest") {
            if (i + 1 >= words.size() || words[i + 1].empty())
                return Fail(word + " needs a value");
            parsed.args.sealManifest = words[++i];
        } else if (word == "--run-package") {
            parsed.args.runPackage = true;
        } else if (word == "--json") {
            parsed.args.json = true;
        } else if (word == "--strict") {
            // Comes after all the known options, so whatever still starts with a dash is unknown.
            // A lone "-" is too short for this test and is taken as the depot folder.
            parsed.args.strict = true;
        } else if (word.size() > 1 && word[0] == '-') {
            return Fail("unknown option: " + word);
        } else if (word.empty()) {
            return Fail("an empty depot folder");
        } else if (haveDepot) {
            return Fail("more than one depot folder: " + parsed.args.depot + ", " + word);
        } else {
            parsed.args.depot = word;
            haveDepot = true;
        }
    }
    // Checked last, so a fault in an option is reported before a missing folder.
    if (!haveDepot)
        return Fail("no depot folder given");
    parsed.ok = true;
    return parsed;
}

// Cuts at the last dot: "my.setup.exe" gives "my.setup". A name whose only dot comes first, such
// as ".exe", is returned whole, so the result is not empty unless the name was.
std::string AppNameOf(const std::string& exeName)
{
    const auto dot = exeName.rfind('.');
    return dot == std::string::npos || dot == 0 ? exeName : exeName.substr(0, dot);
}

std::string Usage()
{
    // The default staging folder and timeout come from the header's constants, so the text follows
    // them. The default name setup.exe and the exit codes are written out and must be changed by
    // hand.
    return "usage: depotcheck [--exe-name <name>] [--staging <folder>] [--run-package] [--timeout <seconds>]\n"
           "                  [--json] [--strict] [--seal-manifest <file>] <depot folder>\n"
           "       depotcheck --help | --version\n"
           "  Reads a setup depot as the Bootstrap does and reports what would break a run.\n"
           "  --exe-name     the Bootstrap's file name in the depot (default setup.exe; its\n"
           "                 setup data file is the name with .dat)\n"
           "  --staging      the staging folder to compose targets under; it must not exist\n"
           "                 (default " +
           std::string(kTypicalStaging) +
           ")\n"
           "  --run-package  also ask the runtime package its unpacked size, and unpack it once\n"
           "                 into a scratch folder under the temp folder (removed again)\n"
           "  --timeout      the seconds a package is given for each request of\n"
           "                 --run-package (default " +
           std::to_string(kDefaultTimeoutSeconds) +
           "); one that takes longer is ended and not checked\n"
           "  --json         the report as one JSON document: \"findings\" (level, file,\n"
           "                 section, key, message) and \"summary\" (errors, warnings,\n"
           "                 exit_code, verdict)\n"
           "  --strict       a warning fails the check as an error does (exit code 1), for CI\n"
           "  --signatures   a file of verdicts on the signed programs' signatures, one line\n"
           "                 each: <state> TAB <detail> TAB <path> (the Linux wrapper's, from\n"
           "                 osslsigncode); without it the system verifies them\n"
           "  --list-signed  only list the signed programs whose signatures the check\n"
           "                 verifies, one path a line, and check nothing\n"
           "  --seal-manifest  write the depot's seal manifest to <file>: every file a run\n"
           "                 reads, with its size and SHA-256; only\n"
           "                 for a depot without errors whose runs read nothing outside it\n"
           "  --help         this text\n"
           "  --version      the version\n"
           "An option's value may also follow an equals sign (--timeout=60).\n"
           "Exit code: 0 a run would succeed on a volume with room, 1 it would fail (or, with\n"
           "--strict, a warning was found), 2 bad usage, 3 a check this machine could not make\n"
           "(a 32-bit package without a 32-bit Wine, a package past --timeout): check there with\n"
           "the 32-bit guest (bootstrap-guest prepare, then depotcheck --run-package again), with\n"
           "a 32-bit Wine, or on Windows.\n";
}

// Ends with a line break, so it can be printed as it is.
std::string UsageError(const std::string& error)
{
    return "depotcheck: " + error + "\n(depotcheck --help lists the options)\n";
}

} // namespace depotcheck
