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
#include "SourceTree.h"

namespace runtimepack {

enum class Arch { I686, X86_64 };

// The machine a stub must be built for (PE header), or empty for any other.
struct StubCheck {
    bool ok = false;
    std::string error;
};
StubCheck CheckStub(const std::string& bytes, Arch arch);

// Where the packer looks for a stub when none is named, in this order:
// ../lib/bootstrap-kit/<arch>/runtimestub.exe from the packer's folder (the
// installed kit: /usr/bin/runtimepack finds
// /usr/lib/bootstrap-kit/i686/runtimestub.exe), runtimestub-<arch>.exe beside
// the packer (a packer copied with its stubs), then ../<arch>/runtimestub.exe
// from the packer's folder (the build tree: build/native/runtimepack finds
// build/i686/runtimestub.exe).
std::vector<std::filesystem::path> StubCandidates(const std::filesystem::path& packerDir, Arch arch);

// What the packer tells while it works (for progress; either may be empty).
struct PackEvents {
    // The source folder was walked: files, folders and their bytes.
    // And what the exclude patterns left out.
    std::function<void(std::uint64_t files, std::uint64_t folders, std::uint64_t bytes, std::uint64_t excludedFiles,
                       std::uint64_t excludedFolders)>
        walked;
    // An --exclude pattern that matched no entry of the source folder.
    std::function<void(const std::string& pattern)> unmatched;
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
    std::vector<std::string> excludes; // see Glob.h
    PackEvents events;
    // The longest index the package may have: the readers' bound. Tests
    // lower it to try the refusal on a small tree.
    std::uint64_t maxIndexBytes = kMaxIndexBytes;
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

// The index of a package of these entries with this many bytes of content:
// the frame table (each frame holds at most kFrameContent bytes, one file
// after the other), then the entry list. A tree whose index would pass the
// bound is refused before anything is written.
std::uint64_t IndexBytes(const std::vector<SourceEntry>& entries, std::uint64_t contentBytes);

// Writes <output>.part and renames it to <output> only once every byte was
// written and the file was closed; on any failure nothing is left behind.
PackResult MakePackage(const PackOptions& options);

} // namespace runtimepack
