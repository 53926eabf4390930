// The check's command line: the depot folder and three options. Plain text in,
// plain values out, so the rules are easy to test.
#pragma once

#include <string>
#include <vector>

namespace depotcheck {

// A staging folder of typical length for the paths the check composes: the
// real one is made per run, as the temp folder, "\_setup" and a number of up
// to five digits. A user name of 20 characters; 60 characters in all.
inline constexpr char kTypicalStaging[] = "C:\\Users\\XXXXXXXXXXXXXXXXXXXX\\AppData\\Local\\Temp\\_setup12345";

// How long a package is given for each request of --run-package by default.
inline constexpr unsigned kDefaultTimeoutSeconds = 300;

// The exit codes: a run would succeed, would fail, bad usage, and a check
// that this machine could not make (the depot may be sound).
inline constexpr int kExitSound = 0;
inline constexpr int kExitFails = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotChecked = 3;

struct CheckArgs {
    std::string depot;                                // the depot folder, as given
    std::string exeName = "setup.exe";                // the Bootstrap's file name in the depot
    std::string staging = kTypicalStaging;            // where the targets are composed
    bool runPackage = false;                          // ask the package its size
    unsigned timeoutSeconds = kDefaultTimeoutSeconds; // the most a package may take per request
    bool json = false;                                // the report as one JSON document
    std::string signatures;   // a file of an outside verifier's verdicts (--signatures), else the system verifies
    bool listSigned = false;  // only list the signed programs the check verifies (--list-signed)
    bool strict = false;      // a warning fails the check too
    std::string sealManifest; // where to write the depot's seal manifest, if anywhere
};

// What the command line asks for: a check, or only the usage text or the version.
enum class Request { kCheck, kHelp, kVersion };

struct ParsedArgs {
    bool ok = false;
    std::string error; // what was wrong, when not ok
    Request request = Request::kCheck;
    CheckArgs args;
};

// Options: --exe-name <name>, --staging <folder>, --run-package, --timeout
// <seconds>, --json, --strict, --signatures <file>, --list-signed,
// --seal-manifest <file>; exactly one other word, the depot folder. An option
// with a value also takes it as --option=value. A name without ".exe" gets it.
// --help (-h) or --version anywhere asks for that alone, whatever else the
// line holds.
ParsedArgs ParseCheckArgs(const std::vector<std::string>& words);

// The program's name without its extension: the setup data file's base name.
std::string AppNameOf(const std::string& exeName);

// The usage text.
std::string Usage();

// What a usage error prints: the error and where the usage text is.
std::string UsageError(const std::string& error);

} // namespace depotcheck
