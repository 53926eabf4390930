#include "SourceTree.h"

#include <algorithm>
#include <system_error>

#include "Format.h"
#include "HostSystem.h"

namespace fs = std::filesystem;

namespace runtimepack {

namespace {

struct Visit {
    FolderId id;
    std::string path;
};

// Matches text (no further than its end) against pattern from their starts.
bool Glob(std::string_view pattern, std::string_view text)
{
    if (pattern.empty())
        return text.empty();
    if (pattern.substr(0, 2) == "**") {
        for (std::size_t skip = 0; skip <= text.size(); ++skip)
            if (Glob(pattern.substr(2), text.substr(skip)))
                return true;
        return false;
    }
    if (pattern[0] == '*') {
        for (std::size_t skip = 0; skip <= text.size(); ++skip) {
            if (Glob(pattern.substr(1), text.substr(skip)))
                return true;
            if (skip < text.size() && text[skip] == '/')
                return false;
        }
        return false;
    }
    if (text.empty() || (text[0] == '/' && pattern[0] != '/'))
        return false;
    if (pattern[0] == '[') {
        std::size_t i = 1;
        const bool negate = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
        if (negate)
            ++i;
        bool found = false;
        const std::size_t first = i;
        for (; i < pattern.size() && (pattern[i] != ']' || i == first); ++i) {
            if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
                found = found || (text[0] >= pattern[i] && text[0] <= pattern[i + 2]);
                i += 2;
            } else {
                found = found || text[0] == pattern[i];
            }
        }
        if (i < pattern.size()) // a closed set
            return found != negate && Glob(pattern.substr(i + 1), text.substr(1));
        // An unclosed '[' stands for itself.
    }
    if (pattern[0] != '?' && pattern[0] != text[0])
        return false;
    return Glob(pattern.substr(1), text.substr(1));
}

class Walker {
public:
    Walker(SourceTree& tree, const std::vector<std::string>& excludes) : m_tree(tree), m_excludes(excludes) {}

    bool Folder(const fs::path& folder, const std::string& relative, std::vector<Visit>& ancestors)
    {
        std::vector<std::pair<std::string, fs::path>> children;
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec))
            children.emplace_back(Utf8(it->path().filename()), it->path());
        if (ec)
            return Fail("cannot list " + Shown(relative) + ": " + ec.message());
        std::sort(children.begin(), children.end());

        for (const auto& [name, source] : children) {
            const std::string path = relative.empty() ? name : relative + "/" + name;
            if (Excluded(path)) {
                CountLeftOut(source);
                continue;
            }
            if (!IsSafeName(name))
                return Fail(path + ": the name cannot be unpacked on Windows");
            if (!IsSafePath(path))
                return Fail(path + ": the path is longer than a package allows");
            const fs::file_status status = fs::status(source, ec);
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
                const auto loop = std::find_if(ancestors.begin(), ancestors.end(),
                                               [&](const Visit& visit) { return visit.id == *id; });
                if (loop != ancestors.end())
                    return Fail(path + ": a folder link loops back to " + Shown(loop->path));
                m_tree.entries.push_back(SourceEntry{true, path, source, 0});
                ancestors.push_back(Visit{*id, path});
                const bool ok = Folder(source, path, ancestors);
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
            if (it->is_directory(ec) && !it->is_symlink(ec))
                ++m_tree.excludedFolders;
            else
                ++m_tree.excludedFiles;
        }
    }

    bool Excluded(const std::string& path) const
    {
        return std::any_of(m_excludes.begin(), m_excludes.end(),
                           [&](const std::string& pattern) { return MatchesExclude(pattern, path); });
    }

    static std::string Shown(const std::string& relative) { return relative.empty() ? "the source folder" : relative; }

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

bool MatchesExclude(std::string_view pattern, std::string_view path)
{
    while (pattern.substr(0, 2) == "./")
        pattern.remove_prefix(2);
    while (pattern.size() > 1 && pattern.back() == '/')
        pattern.remove_suffix(1);
    if (pattern.find('/') == std::string_view::npos) {
        const std::size_t slash = path.rfind('/');
        if (slash != std::string_view::npos)
            path.remove_prefix(slash + 1);
    }
    return Glob(pattern, path);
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
    std::vector<Visit> ancestors{Visit{*id, ""}};
    Walker(tree, excludes).Folder(root, "", ancestors);
    if (!tree.error.empty())
        tree.entries.clear();
    return tree;
}

} // namespace runtimepack
