// The seal of a depot: what a sealed setup.exe carries in its resources to
// vouch for every depot file a run reads. Each file by its path relative to
// the depot, its size and its SHA-256; each copied tree by the full list of
// the names below it; and the program's own file name, since a program of
// another name reads another setup data file. Written by the kit
// (depotcheck --seal-manifest, setupbrand --seal), read by the run and by the
// checker. The text format is described in docs/seal-manifest.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Sha256.h"

namespace core {

inline constexpr int kSealManifestVersion = 1;
// The first line: this text and the version.
inline constexpr std::string_view kSealManifestHeader = "bootstrap-seal ";
// Where a sealed program carries the text: an RCDATA resource of this name,
// language neutral.
inline constexpr char kSealResourceName[] = "SEAL";
// Bounds of what a reader accepts: the whole text, and one path or name.
inline constexpr std::size_t kMaxSealManifestBytes = 32u << 20;
inline constexpr std::size_t kMaxSealedPath = 1024;

struct SealedFile {
    std::string path; // relative to the depot, names separated by '\'
    std::uint64_t size = 0;
    Sha256Digest digest{};

    bool operator==(const SealedFile&) const = default;
};

struct SealedTree {
    std::string path;               // the tree's folder, relative to the depot
    std::vector<std::string> names; // every file and folder below it, relative to the tree

    bool operator==(const SealedTree&) const = default;
};

struct SealManifest {
    std::string program; // the sealed program's file name ("setup.exe")
    std::vector<SealedFile> files;
    std::vector<SealedTree> trees;

    bool operator==(const SealManifest&) const = default;
};

// True for a path a manifest may hold: relative, names separated by single
// backslashes, none empty, "." or "..", no character Windows refuses in a name
// (control characters, < > : " / | ? *), well-formed UTF-8, at most
// kMaxSealedPath bytes.
bool IsSealablePath(std::string_view path);

// True for a program's file name a manifest may hold: one name by the rules
// of IsSealablePath.
bool IsSealableName(std::string_view name);

// The key by which a manifest orders and finds paths: each name's
// WindowsNameKey, so that two spellings Windows takes for one file find the
// same entry.
std::string SealPathKey(std::string_view path);

// The manifest's text: files and trees in the order of their keys, each
// tree's names too, entries listed twice with the same facts written once.
// False, with the reason, for a path IsSealablePath refuses, a program name
// that is not one name, or one path listed twice with different facts.
bool WriteSealManifest(SealManifest manifest, std::string& text, std::string& error);

// Reads a manifest's text, strictly: exactly the text WriteSealManifest
// writes for some manifest, at most kMaxSealManifestBytes. False, with the
// reason ("line 3: ..."), for anything else; `manifest` is then unspecified.
bool ReadSealManifest(std::string_view text, SealManifest& manifest, std::string& error);

// The path of a file relative to the depot folder (both full paths, "." and
// ".." resolved first), as a manifest names it; nothing for a path outside
// the depot or one no manifest can hold.
std::optional<std::string> PathInDepot(const std::string& depot, const std::string& path);

// The entry for a path (any spelling Windows takes for it), or null.
const SealedFile* FindSealedFile(const SealManifest& manifest, std::string_view path);
const SealedTree* FindSealedTree(const SealManifest& manifest, std::string_view path);

} // namespace core
