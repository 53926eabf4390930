// depotcheck: reads a setup depot as setup.exe does, for every platform, and
// tells what would break a run before a user meets it.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CheckArgs.h"
#include "DepotCheck.h"
#include "SealList.h"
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
        std::fprintf(stderr, "depotcheck: %s\n%s", parsed.error.c_str(), depotcheck::Usage().c_str());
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
        std::fprintf(stderr, "depotcheck: not a folder: %s\n%s", parsed.args.depot.c_str(),
                     depotcheck::Usage().c_str());
        return 2;
    }
    if (::GetFileAttributesW(win::ToWide(parsed.args.staging).c_str()) != INVALID_FILE_ATTRIBUTES) {
        // The walk makes the subfolders of a tree's target where their parent
        // exists; under a staging folder that does not, it makes none.
        std::fprintf(stderr, "depotcheck: the staging folder must not exist: %s\n%s", parsed.args.staging.c_str(),
                     depotcheck::Usage().c_str());
        return 2;
    }

    depotcheck::Report report = depotcheck::CheckDepot(parsed.args);
    if (!parsed.args.sealManifest.empty())
        depotcheck::WriteSealFile(parsed.args.sealManifest, depotcheck::ListSealedFiles(parsed.args, report), report);
    else
        depotcheck::CompareWithSeal(parsed.args, report);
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
