// Making a runtime package: the stub program, then the payload of a folder.
// The same code runs natively (Linux release pipelines) and as a Windows
// console program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PackWriter.h"

namespace runtimepack {

enum class Arch { I686, X86_64 };

// The machine a stub must be built for (PE header), or empty for any other.
struct StubCheck {
    bool ok = false;
    std::string error;
};
StubCheck CheckStub(const std::string& bytes, Arch arch);

// Where the packer looks for a stub when none is named, in this order:
// runtimestub-<arch>.exe beside the packer (an installed packer), then
// ../<arch>/runtimestub.exe from the packer's folder (the build tree:
// build/native/runtimepack finds build/i686/runtimestub.exe).
std::vector<std::filesystem::path> StubCandidates(const std::filesystem::path& packerDir, Arch arch);

// What the packer tells while it works (for progress; either may be empty).
struct PackEvents {
    // The source folder was walked: files, folders and their bytes.
    // And what the exclude patterns left out.
    std::function<void(std::uint64_t files, std::uint64_t folders, std::uint64_t bytes, std::uint64_t excludedFiles,
                       std::uint64_t excludedFolders)>
        walked;
    // After every batch of frames, with the bytes of content in all.
    std::function<void(const PackProgress& done, std::uint64_t total)> packed;
};

struct PackOptions {
    std::filesystem::path source;
    std::filesystem::path output;
    std::filesystem::path stub;
    Arch arch = Arch::I686;
    int level = kDefaultLevel;
    unsigned threads = 1;
    std::vector<std::string> excludes; // see MatchesExclude
    PackEvents events;
};

struct PackResult {
    std::string error; // empty on success
    std::uint64_t files = 0;
    std::uint64_t folders = 0;
    std::uint64_t totalSize = 0;
    std::uint64_t stubSize = 0;
    std::uint64_t packageSize = 0;
    std::uint64_t frames = 0;
};

// Writes <output>.part and renames it to <output> only once every byte was
// written and the file was closed; on any failure nothing is left behind.
PackResult MakePackage(const PackOptions& options);

} // namespace runtimepack
