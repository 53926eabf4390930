/*
 * Turns a folder on disk into a flat, sorted list of entries, and refuses a tree that could not be
 * unpacked faithfully on Windows. WalkSource checks the root and starts a Walker, whose Folder
 * method calls itself for each subfolder. The calls share one SourceTree, which collects entries,
 * totals and exclude counts, and a list of the folders between the root and the current one. An
 * error is stored in the tree and returned as false, which ends the calls one after the other;
 * WalkSource then drops the partial list.
 */
#include "SourceTree.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "core/NameTwins.h"
#include "core/TextEscape.h"
#include "core/WindowsNames.h"

#include "Format.h"
#include "Glob.h"
#include "HostSystem.h"

namespace fs = std::filesystem;

namespace runtimepack {

namespace {

// A path for a message: bytes that are not well-formed UTF-8, and control
// characters, as \xHH.
std::string Escaped(std::string_view path)
{
    return core::EscapedText(path, core::EscapeStyle::kName);
}

// A folder on the way from the root to the one being listed. The id finds loops; the path serves
// the message and is empty for the root.
struct Visit {
    FolderId id;
    std::string path;
};

class Walker {
public:
    Walker(SourceTree& tree, const std::vector<std::string>& excludes) : m_tree(tree), m_excludes(excludes) {}

    // Lists one folder in two passes: the first drops excluded entries and checks names, the
    // second appends entries and goes down. The caller has already put this folder on `ancestors`,
    // and the list is the same again on return.
    bool Folder(const fs::path& folder, const std::string& relative, std::vector<Visit>& ancestors)
    {
        std::vector<std::pair<std::string, fs::path>> children;
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        // A failed increment also ends the loop, so the test of ec after it tells a failure from a
        // complete listing.
        for (; !ec && it != fs::directory_iterator(); it.increment(ec))
            children.emplace_back(Utf8(it->path().filename()), it->path());
        if (ec)
            return Fail("cannot list " + Shown(relative) + ": " + ec.message());
        // The file system may list names in any order; sorting makes the result repeatable. Bytes
        // are compared, so "B" (0x42) comes before "a" (0x61).
        std::sort(children.begin(), children.end());

        // Each name checked alone first, then the names kept side by side.
        std::vector<Child> kept;
        for (const auto& [name, source] : children) {
            Child child{name, source, relative.empty() ? name : relative + "/" + name, {}, {}};
            // Follows links. An error is only kept here and judged in the second pass, so that a
            // pattern can still leave out an entry that cannot be read.
            child.status = fs::status(source, child.error);
            // Comes before the name checks, so an entry with an unusable name can be excluded
            // instead of failing the walk.
            if (Excluded(child.path, fs::is_directory(child.status))) {
                CountLeftOut(source);
                continue;
            }
            if (!core::IsWellFormedUtf8(name))
                return Fail(Escaped(child.path) + ": the name is not UTF-8 (a package keeps its names in UTF-8)");
            if (!IsSafeName(name))
                return Fail(Escaped(child.path) + ": the name cannot be unpacked on Windows");
            kept.push_back(std::move(child));
        }
        // Runs on the kept names alone: excluding one of two clashing names settles the clash.
        if (!NoTwins(kept))
            return false;
        for (const Child& child : kept) {
            const std::string& path = child.path;
            const fs::path& source = child.source;
            const fs::file_status& status = child.status;
            ec = child.error;
            if (!IsSafePath(path))
                return Fail(path + ": the path is longer than a package allows");
            // Tested before the error code, which may be set for a missing target as well;
            // otherwise the user would miss the hint about --exclude.
            if (status.type() == fs::file_type::not_found)
                return Fail("cannot read " + path + ": a link that leads nowhere (leave it out with --exclude " + path +
                            ")");
            if (ec)
                return Fail("cannot read " + path + ": " + ec.message());
            if (fs::is_regular_file(status)) {
                const std::uint64_t size = fs::file_size(source, ec);
                if (ec)
                    return Fail("cannot read " + path + ": " + ec.message());
                m_tree.entries.push_back(SourceEntry{false, path, source, size});
                m_tree.totalSize += size;
            } else if (fs::is_directory(status)) {
                const auto id = IdentifyFolder(source);
                if (!id)
                    return Fail("cannot read the folder " + path);
                // Searches only the folders above, not all that were visited. Two links side by
                // side to one folder are both packed, while a link "a/up" that leads to "a" finds
                // it in the list and fails.
                const auto loop = std::find_if(ancestors.begin(), ancestors.end(),
                                               [&](const Visit& visit) { return visit.id == *id; });
                if (loop != ancestors.end())
                    return Fail(path + ": a folder link loops back to " + Shown(loop->path));
                m_tree.entries.push_back(SourceEntry{true, path, source, 0});
                ancestors.push_back(Visit{*id, path});
                const bool ok = Folder(source, path, ancestors);
                // Removed before the result is looked at, so siblings are compared with their own
                // ancestors only.
                ancestors.pop_back();
                if (!ok)
                    return false;
            } else {
                return Fail(path + ": neither a file nor a folder");
            }
        }
        return true;
    }

private:
    // One entry of a folder, as the walk finds it.
    struct Child {
        std::string name;
        fs::path source;
        std::string path; // from the source folder, '/' between names
        fs::file_status status;
        std::error_code error; // of reading its status
    };

    // Two names of one folder that Windows takes for one: the first pair found
    // fails the walk.
    bool NoTwins(const std::vector<Child>& kept)
    {
        std::vector<std::uint32_t> numbers(kept.size());
        for (std::size_t i = 0; i < numbers.size(); ++i)
            numbers[i] = static_cast<std::uint32_t>(i);
        const auto nameOf = [&](std::uint32_t i) { return std::string_view(kept[i].name); };
        std::string twins;
        // The search works on index numbers into `kept`, and the names are fetched through nameOf.
        // Returning false from the callback ends it at the first pair.
        core::FindNameTwins(numbers.data(), numbers.size(), '/', nameOf, [&](const core::NameTwin& twin) {
            twins = kept[twin.first].path + " and " + kept[twin.second].path;
            return false;
        });
        return twins.empty() ||
               Fail(twins + ": Windows takes the two names for one, and one would overwrite the other");
    }

    // What an excluded entry takes out of the package, counted without
    // following folder links (they may loop) and without stopping at what
    // cannot be read: the count is for the user, the walk does not need it.
    void CountLeftOut(const fs::path& source)
    {
        std::error_code ec;
        if (!fs::is_directory(fs::status(source, ec))) {
            ++m_tree.excludedFiles;
            return;
        }
        ++m_tree.excludedFolders;
        fs::recursive_directory_iterator it(source, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // A link to a folder is not entered and counts as one file.
            if (it->is_directory(ec) && !it->is_symlink(ec))
                ++m_tree.excludedFolders;
            else
                ++m_tree.excludedFiles;
        }
    }

    // Every pattern is tried, so that each one's matches are counted.
    bool Excluded(const std::string& path, bool folder)
    {
        bool excluded = false;
        for (std::size_t i = 0; i < m_excludes.size(); ++i) {
            if (MatchesExclude(m_excludes[i], path, folder)) {
                // Counts only entries the walk reaches. What lies inside a left-out folder is not
                // tried, so a pattern that would match only there keeps a count of 0.
                ++m_tree.excludeMatches[i];
                excluded = true;
            }
        }
        return excluded;
    }

    static std::string Shown(const std::string& relative) { return relative.empty() ? "the source folder" : relative; }

    // Returns false so that a caller can record the error and leave in one statement.
    bool Fail(const std::string& error)
    {
        m_tree.error = error;
        return false;
    }

    SourceTree& m_tree;
    const std::vector<std::string>& m_excludes;
};

} // namespace

std::string Utf8(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

SourceTree WalkSource(const fs::path& root, const std::vector<std::string>& excludes)
{
    SourceTree tree;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        tree.error = Utf8(root) + " is not a folder";
        return tree;
    }
    const auto id = IdentifyFolder(root);
    if (!id) {
        tree.error = "cannot read the folder " + Utf8(root);
        return tree;
    }
    // Excluded indexes this list by the pattern's position, so it needs its full length before the
    // walk starts.
    tree.excludeMatches.assign(excludes.size(), 0);
    // The root is on the list from the start, so a link back to it is found as a loop too.
    std::vector<Visit> ancestors{Visit{*id, ""}};
    Walker(tree, excludes).Folder(root, "", ancestors);
    // The result of Folder is not needed, as the error text tells the same. Totals and exclude
    // counts keep what was gathered up to the failure.
    if (!tree.error.empty())
        tree.entries.clear();
    return tree;
}

} // namespace runtimepack
