// depotcheck: reads a setup depot as setup.exe does, for every platform, and
// tells what would break a run before a user meets it.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CheckArgs.h"
#include "DepotCheck.h"
#include "SignatureCheck.h"
#include "SealList.h"
#include "win/Utf.h"

namespace {

// The whole of a small text file, or false when it cannot be read.
bool ReadText(const std::string& path, std::string& text)
{
    FILE* file = ::_wfopen(win::ToWide(path).c_str(), L"rb");
    if (file == nullptr)
        return false;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < (1u << 24))
        text.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

} // namespace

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

    // Who verifies the signed programs: the verdicts the wrapper handed
    // over, else the system.
    std::unique_ptr<depotcheck::SignatureVerifier> verifier;
    if (parsed.args.listSigned) {
        depotcheck::CheckArgs args = parsed.args;
        args.runPackage = false;
        depotcheck::ListingVerifier listing;
        depotcheck::CheckDepot(args, listing);
        for (const std::string& path : listing.Paths())
            std::printf("%s\n", path.c_str());
        std::fflush(stdout);
        return 0;
    }
    if (!parsed.args.signatures.empty()) {
        std::string verdicts;
        if (!ReadText(parsed.args.signatures, verdicts)) {
            std::fprintf(stderr, "depotcheck: cannot read the signature verdicts: %s\n%s",
                         parsed.args.signatures.c_str(), depotcheck::Usage().c_str());
            return 2;
        }
        verifier = std::make_unique<depotcheck::ListedVerifier>(verdicts);
    } else {
        verifier = depotcheck::SystemSignatureVerifier();
    }
    depotcheck::Report report = depotcheck::CheckDepot(parsed.args, *verifier);
    report.SetStrict(parsed.args.strict);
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
