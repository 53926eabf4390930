// The manifest's writer, apart from its reader: the run reads a seal and
// never writes one, so its program carries only the reader.
#include "core/SealManifest.h"

#include <algorithm>

namespace core {

namespace {

// Orders by key rather than by raw bytes, since ReadSealManifest checks the order of keys.
bool KeyBefore(const std::string& a, const std::string& b)
{
    return SealPathKey(a) < SealPathKey(b);
}

// Sorts by key; an entry listed twice with the same facts is kept once, two
// different entries under one key are an error naming both.
template <class T, class PathOf> bool SortUnique(std::vector<T>& entries, PathOf pathOf, std::string& error)
{
    // Sorting puts equal keys side by side, so comparing with the last kept entry is enough. Being
    // stable, it lets the error name the two paths in the order they were listed.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const T& a, const T& b) { return KeyBefore(pathOf(a), pathOf(b)); });
    std::vector<T> kept;
    for (T& entry : entries) {
        if (!kept.empty() && SealPathKey(pathOf(kept.back())) == SealPathKey(pathOf(entry))) {
            // Equality includes the path's spelling: two spellings with one key are an error even
            // when size and digest agree.
            if (kept.back() == entry)
                continue;
            error = "listed twice with different contents: " + pathOf(kept.back()) + " and " + pathOf(entry);
            return false;
        }
        kept.push_back(std::move(entry));
    }
    entries = std::move(kept);
    return true;
}

} // namespace

// Checks every path, then sorts, then writes. The manifest is taken by value, so the sorting
// leaves the caller's lists as they were.
bool WriteSealManifest(SealManifest manifest, std::string& text, std::string& error)
{
    if (!IsSealableName(manifest.program)) {
        error = "not a program's file name: " + manifest.program;
        return false;
    }
    for (const SealedFile& file : manifest.files)
        if (!IsSealablePath(file.path)) {
            error = "not a path inside the depot: " + file.path;
            return false;
        }
    for (SealedTree& tree : manifest.trees) {
        if (!IsSealablePath(tree.path)) {
            error = "not a path inside the depot: " + tree.path;
            return false;
        }
        for (const std::string& name : tree.names)
            if (!IsSealablePath(name)) {
                error = "not a path inside the tree " + tree.path + ": " + name;
                return false;
            }
        std::stable_sort(tree.names.begin(), tree.names.end(), KeyBefore);
        // Drops names repeated byte for byte; any neighbours that still share a key differ in
        // spelling, and the loop below reports them.
        tree.names.erase(std::unique(tree.names.begin(), tree.names.end()), tree.names.end());
        for (std::size_t i = 1; i < tree.names.size(); ++i)
            if (SealPathKey(tree.names[i - 1]) == SealPathKey(tree.names[i])) {
                error = "two names Windows takes for one in " + tree.path + ": " + tree.names[i - 1] + " and " +
                        tree.names[i];
                return false;
            }
    }
    // Must follow the sorting of names above: trees are compared with their name lists, so one
    // tree listed twice with its names in different orders counts as the same entry.
    if (!SortUnique(
            manifest.files, [](const SealedFile& f) -> const std::string& { return f.path; }, error) ||
        !SortUnique(
            manifest.trees, [](const SealedTree& t) -> const std::string& { return t.path; }, error))
        return false;

    text = std::string(kSealManifestHeader) + std::to_string(kSealManifestVersion) + "\nprogram " + manifest.program +
           "\n";
    for (const SealedFile& file : manifest.files)
        text += "file " + Sha256Hex(file.digest) + " " + std::to_string(file.size) + " " + file.path + "\n";
    for (const SealedTree& tree : manifest.trees) {
        text += "tree " + tree.path + "\n";
        for (const std::string& name : tree.names)
            text += "name " + name + "\n";
    }
    // The reader needs this line and its line feed to tell a complete text from a cut one, even
    // when there are no files or trees.
    text += "end\n";
    // The reader's own bound, applied once the text is built; on this failure `text` already holds
    // the oversized result.
    if (text.size() > kMaxSealManifestBytes) {
        error = "the manifest is larger than " + std::to_string(kMaxSealManifestBytes) + " bytes";
        return false;
    }
    return true;
}

} // namespace core
