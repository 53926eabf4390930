// What the packer asks of its host system that the C++ library does not
// answer: which folder a path really is (to see a loop of folder links),
// where the packer's own program file lies (to find the stub beside it), and
// whether its error stream is a terminal.
// HostSystemPosix.cpp and HostSystemWin32.cpp answer them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace runtimepack {

struct FolderId {
    std::uint64_t volume = 0;
    std::uint64_t node = 0;
    bool operator==(const FolderId&) const = default;
};

// The identity of the folder that the path leads to, links followed.
std::optional<FolderId> IdentifyFolder(const std::filesystem::path& path);
std::filesystem::path SelfPath();
// True when the stream is a terminal (progress is then drawn on one line).
bool IsTerminal(std::FILE* stream);
// Creates (or empties) a file for writing, by its full name in the host's
// own form; null with errno set when it cannot.
std::FILE* OpenForWriting(const std::filesystem::path& path);

// A new file beside `output` under a name no one could foresee (the output's
// name and a random part), created for writing only if nothing, not even a
// link, has that name. Its mode is the one a new file gets (umask), set
// through the open file. `stream` is null, with errno set, when it cannot be
// made.
struct NewFile {
    std::FILE* stream = nullptr;
    std::filesystem::path path;
};
NewFile CreateBeside(const std::filesystem::path& output);

// True when the path's last name is a link (a symbolic link; on Windows also
// a junction or other reparse point).
bool IsLink(const std::filesystem::path& path);

} // namespace runtimepack
