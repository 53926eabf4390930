// runtimepack: makes a runtime package from a folder.
//   runtimepack [--arch i686|x86_64] [--stub <stub.exe>] <folder> <package.exe>
// Exit codes: 0 made, 1 failed (the reason on standard error), 2 bad usage.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Packer.h"
#include "SourceTree.h"
#include "HostSystem.h"

namespace fs = std::filesystem;
using namespace runtimepack;

namespace {

constexpr char kUsage[] =
    "usage: runtimepack [--arch i686|x86_64] [--stub <stub.exe>] <folder> <package.exe>\n"
    "  --arch   the package's machine (default i686: it runs wherever the Bootstrap runs)\n"
    "  --stub   the stub program to put in front of the payload (default: runtimestub-<arch>.exe\n"
    "           beside runtimepack, else ../<arch>/runtimestub.exe from its folder)\n";

int Usage(const std::string& problem)
{
    std::fprintf(stderr, "runtimepack: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    PackOptions options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--arch" || arg == "--stub") {
            if (i + 1 >= argc)
                return Usage(arg + " needs a value");
            const std::string value = argv[++i];
            if (arg == "--stub")
                options.stub = fs::path(value);
            else if (value == "i686")
                options.arch = Arch::I686;
            else if (value == "x86_64")
                options.arch = Arch::X86_64;
            else
                return Usage("unknown machine " + value + " (i686 or x86_64)");
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            return Usage("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2)
        return Usage("give a folder and a package file");
    options.source = fs::path(positional[0]);
    options.output = fs::path(positional[1]);

    if (options.stub.empty()) {
        const auto candidates = StubCandidates(SelfPath().parent_path(), options.arch);
        for (const auto& candidate : candidates) {
            std::error_code ec;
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

    const PackResult result = MakePackage(options);
    if (!result.error.empty()) {
        std::fprintf(stderr, "runtimepack: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("%s: %llu files and %llu folders, %llu bytes unpacked; package %llu bytes (stub %llu)\n",
                positional[1].c_str(), static_cast<unsigned long long>(result.files),
                static_cast<unsigned long long>(result.folders), static_cast<unsigned long long>(result.totalSize),
                static_cast<unsigned long long>(result.packageSize), static_cast<unsigned long long>(result.stubSize));
    return 0;
}
