// depotcheck: reads a setup depot as setup.exe does, for every platform, and
// tells what would break a run before a user meets it.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CheckArgs.h"
#include "DepotCheck.h"
#include "win/Utf.h"

// The wide entry point (linked with -municode): the arguments arrive as given,
// and everything printed is UTF-8, as the names it holds are.
int wmain(int argc, wchar_t** argv)
{
    ::SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i)
        words.push_back(win::ToUtf8(argv[i]));
    const depotcheck::ParsedArgs parsed = depotcheck::ParseCheckArgs(words);
    if (!parsed.ok) {
        std::fputs(depotcheck::UsageError(parsed.error).c_str(), stderr);
        return 2;
    }
    if (parsed.request == depotcheck::Request::kHelp) {
        std::fputs(depotcheck::Usage().c_str(), stdout);
        return 0;
    }
    if (parsed.request == depotcheck::Request::kVersion) {
        std::puts("depotcheck " BOOT_VERSION);
        return 0;
    }
    const DWORD depotAttributes = ::GetFileAttributesW(win::ToWide(parsed.args.depot).c_str());
    if (depotAttributes == INVALID_FILE_ATTRIBUTES || !(depotAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        std::fputs(depotcheck::UsageError("not a folder: " + parsed.args.depot).c_str(), stderr);
        return 2;
    }
    if (::GetFileAttributesW(win::ToWide(parsed.args.staging).c_str()) != INVALID_FILE_ATTRIBUTES) {
        // The walk makes the subfolders of a tree's target where their parent
        // exists; under a staging folder that does not, it makes none.
        std::fputs(depotcheck::UsageError("the staging folder must not exist: " + parsed.args.staging).c_str(), stderr);
        return 2;
    }

    depotcheck::Report report = depotcheck::CheckDepot(parsed.args);
    report.SetStrict(parsed.args.strict);
    if (parsed.args.json) {
        std::fputs(depotcheck::FormatJson(report).c_str(), stdout);
    } else {
        for (const depotcheck::Finding& finding : report.Findings())
            std::printf("%s\n", depotcheck::FormatFinding(finding).c_str());
        std::printf("%s\n", report.Summary().c_str());
    }
    std::fflush(stdout);
    return report.ExitCode();
}
