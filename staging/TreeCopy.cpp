// The walk through a directory tree and the copy pass over the copy list.
#include "log/Logger.h"
#include "staging/CopyFiles.h"
#include "core/SizeReply.h"
#include "core/TargetPath.h"
#include "core/NameTwins.h"
#include "core/WindowsNames.h"
#include "win/Handle.h"
#include "win/HeldFolder.h"
#include "win/Utf.h"

namespace staging {

FindNextFileFn g_findNextFile = ::FindNextFileW;

std::string DirectoryPart(const std::string& path)
{
    const auto last = path.rfind('\\');
    return last == std::string::npos ? std::string() : path.substr(0, last);
}

std::optional<FolderKey> FolderKeyOf(const std::string& path)
{
    // Backup semantics open a folder, and follow a link, junction or mount
    // point to where it leads; reading attributes needs no other access.
    win::Handle folder(::CreateFileW(win::ToWide(path).c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.IsValid())
        return std::nullopt;
    FolderKey key;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(folder.Get(), &info)) {
        key.volume = info.dwVolumeSerialNumber;
        key.indexHigh = info.nFileIndexHigh;
        key.indexLow = info.nFileIndexLow;
        return key;
    }
    wchar_t finalPath[MAX_PATH] = {};
    const DWORD length = ::GetFinalPathNameByHandleW(folder.Get(), finalPath, MAX_PATH, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= MAX_PATH)
        return std::nullopt;
    key.finalPath = win::ToUtf8(std::wstring_view(finalPath, length));
    return key;
}

} // namespace staging

namespace {

bool IsDiskFull(DWORD error)
{
    return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
}

// For each name of one folder's listing, the number of the first name listed
// that Windows takes for one with it: its own number when there is none.
std::vector<std::uint32_t> FirstOfEachName(const std::vector<std::string>& names)
{
    std::vector<std::uint32_t> first(names.size());
    std::vector<std::uint32_t> numbers;
    for (std::size_t i = 0; i < names.size(); ++i) {
        first[i] = static_cast<std::uint32_t>(i);
        if (names[i] != "." && names[i] != "..")
            numbers.push_back(first[i]);
    }
    // Twins come as neighbours in key order, so a chain of them is one name:
    // each joins its chain's head, and the head then learns the first listed.
    std::vector<std::uint32_t> head(first);
    const auto nameOf = [&](std::uint32_t i) { return std::string_view(names[i]); };
    core::FindNameTwins(numbers.data(), numbers.size(), '\\', nameOf, [&](const core::NameTwin& twin) {
        head[twin.second] = head[twin.first];
        first[head[twin.second]] = std::min(first[head[twin.second]], twin.second);
        return true;
    });
    for (std::size_t i = 0; i < names.size(); ++i)
        first[i] = first[head[i]];
    return first;
}

void NoteFailure(staging::CopyPassResult& result, const std::string& tag, const std::string& target, DWORD error)
{
    Logger::Error(tag + target, static_cast<int>(error));
    if (result.failures++ == 0)
        result.firstFailed = target;
    if (IsDiskFull(error))
        result.diskFull = true;
}

} // namespace

std::int64_t CCopyFiles::MovedownTree(std::string source, std::string target)
{
    // The root of an entry; a subfolder comes through WalkEntry, which has
    // checked its place on the walk path already.
    const std::string pattern = source + "\\*";
    if (!staging::FitsPathField(pattern)) {
        Logger::Error("CCopyFiles::MovedownTree::path too long", pattern);
        return 0;
    }
    if (!staging::FitsFolderPath(target)) {
        Logger::Error("CCopyFiles::MovedownTree::path too long", target);
        return 0;
    }
    return WalkFolder(source, target, staging::FolderKeyOf(source), true);
}

std::int64_t CCopyFiles::WalkFolder(const std::string& source, const std::string& target,
                                    const std::optional<staging::FolderKey>& key, bool entryRoot)
{
    const std::string pattern = source + "\\*";
    if (!staging::FitsPathField(pattern)) {
        Logger::Error("CCopyFiles::MovedownTree::path too long", pattern);
        return 0;
    }

    // The folder stays on the walk path while its entries are walked.
    struct OnWalkPath {
        std::vector<staging::FolderKey>& path;
        bool pushed;
        ~OnWalkPath()
        {
            if (pushed)
                path.pop_back();
        }
    } onPath{m_walkPath, key.has_value()};
    if (key)
        m_walkPath.push_back(*key);

    std::vector<std::string> names;
    DWORD error = 0;
    {
        WIN32_FIND_DATAW entry;
        win::FindHandle find(::FindFirstFileW(win::ToWide(pattern).c_str(), &entry));
        if (!find.IsValid()) {
            error = ::GetLastError();
            // No entry matched: a folder with nothing in it, not even "."
            // (a volume's root, mounted as a folder).
            if (error == ERROR_FILE_NOT_FOUND)
                return 0;
            // An entry's source that is not there is left out, as it always
            // was (a name Windows trims, such as a blank, may read as its
            // parent's attributes and still not be found here).
            if (entryRoot && (error == ERROR_PATH_NOT_FOUND ||
                              ::GetFileAttributesW(win::ToWide(source).c_str()) == INVALID_FILE_ATTRIBUTES)) {
                Logger::Info("CCopyFiles::MovedownTree::failed to find first file in the directory.", pattern);
                Logger::Info("CCopyFiles::MovedownTree::return code.", static_cast<long>(error));
                return 0;
            }
            return FolderNotListed(source, error);
        }
        // The folder is listed whole before its entries are walked: twins are
        // found among all its names.
        names.push_back(win::ToUtf8(entry.cFileName));
        while (!Cancelled() && staging::g_findNextFile(find.Get(), &entry))
            names.push_back(win::ToUtf8(entry.cFileName));
        if (m_cancelled)
            return 0;
        error = ::GetLastError();
    }

    // The entries listed before a listing that was cut short are walked still.
    std::int64_t total = 0;
    const std::vector<std::uint32_t> first = FirstOfEachName(names);
    for (std::size_t i = 0; i < names.size() && !Cancelled(); ++i)
        total = core::AddSizes(total, WalkOwnName(names, i, first[i], source, target));
    if (m_cancelled)
        return total;
    if (error == ERROR_NO_MORE_FILES)
        return total;
    // A listing cut short (a share that went away): the tree is not whole.
    return FolderNotListed(source, error);
}

std::int64_t CCopyFiles::FolderNotListed(const std::string& folder, unsigned long error)
{
    // The run stops on it, as on a file that cannot be copied: a launcher
    // must not start with part of a tree, and the space check would count
    // without it.
    Logger::Error("CCopyFiles::MovedownTree::folder cannot be listed " + folder, static_cast<int>(error));
    if (m_notListed.empty())
        m_notListed = folder;
    return 0;
}

std::int64_t CCopyFiles::WalkOwnName(const std::vector<std::string>& names, std::size_t i, std::size_t first,
                                     const std::string& source, const std::string& target)
{
    // A share that tells cases apart can hold README.txt and Readme.txt, or
    // notes and "notes.": Windows takes each pair for one file, and the copy
    // of one would overwrite the other. Such a tree cannot be staged whole.
    if (first != i) {
        Logger::Error("CCopyFiles::MovedownTree::two names for one target " + source + "\\" + names[first],
                      source + "\\" + names[i]);
        m_nameTwins = true;
        return 0;
    }
    return WalkEntry(names[i], source, target);
}

std::int64_t CCopyFiles::WalkEntry(const std::string& name, std::string source, std::string target)
{
    const std::string entrySource = source + "\\" + name;
    const std::string entryTarget = target + "\\" + name;
    if (m_treeNames != nullptr && name != "." && name != "..")
        m_treeNames->push_back(entrySource.substr(m_treeRoot.size() + 1));

    // A source too long for the attribute query would read as a folder.
    if (!staging::FitsPathField(entrySource)) {
        Logger::Error("CCopyFiles::WalkEntry::path too long", entrySource);
        return 0;
    }

    // The find record's own attributes are not used: the path is asked again.
    const DWORD attributes = ::GetFileAttributesW(win::ToWide(entrySource).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Every bit set, the folder bit among them: no folder. A name that
        // Windows cannot open by design (a trailing blank or dot, a tab) is
        // left out, as a source that cannot be opened is; any other entry
        // that cannot be read leaves the tree not whole.
        const DWORD error = ::GetLastError();
        if (!core::IsNameWindowsCannotOpen(name)) {
            Logger::Error("CCopyFiles::WalkEntry::entry cannot be read " + entrySource, static_cast<int>(error));
            if (m_notListed.empty())
                m_notListed = entrySource;
            return 0;
        }
        Logger::Warning("CCopyFiles::WalkEntry::entry cannot be read " + entrySource, std::to_string(error));
        return 0;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return BuildCopyList(entrySource, entryTarget);

    if (name == "." || name == "..")
        return 0;
    if (!staging::FitsFolderPath(entryTarget)) {
        Logger::Error("CCopyFiles::WalkEntry::path too long", entryTarget);
        return 0;
    }
    // A link back to a folder the walk stands in would lead round for ever.
    const auto key = staging::FolderKeyOf(entrySource);
    if (key) {
        for (const staging::FolderKey& onPath : m_walkPath) {
            if (onPath == *key) {
                Logger::Warning("CCopyFiles::WalkEntry::folder already on the walk path, not entered", entrySource);
                return 0;
            }
        }
    }
    // One level only: nothing is made while the parent target is missing, and
    // the copy pass then creates the whole chain. Empty folders are kept only
    // here. Never inside a link or junction that stands below the staging folder.
    std::vector<std::string> names;
    if (staging::NamesBelow(m_setupLoc, entryTarget, names)) {
        const staging::ReachedFolder made = m_folders.Reach(names, win::FolderMaking::kLastOnly);
        if (made.error == win::kLinkInTheWay) {
            Logger::Error("CCopyFiles::WalkEntry::link or junction in the way", made.path);
            if (m_linkInTheWay.empty())
                m_linkInTheWay = made.path;
            return 0;
        }
    }
    return WalkFolder(entrySource, entryTarget, key, false);
}

staging::CopyPassResult CCopyFiles::CopyPaths()
{
    staging::CopyPassResult result;
    std::vector<std::string> names;
    std::vector<char> buffer;
    // The tail record holds no pair and is not visited.
    for (const CopyNode* node = &m_head; node != m_tail && node != nullptr; node = node->next) {
        if (Cancelled()) {
            result.cancelled = true;
            break;
        }
        const std::string& target = node->target;
        if (!staging::NamesBelow(m_setupLoc, target, names)) {
            NoteFailure(result, "CCopyFiles::CopyPaths::cannot copy to ", target, ERROR_INVALID_NAME);
            continue;
        }
        // The file is made in its folder, and the folder below the staging
        // folder's held handle, level by level; a folder already there counts
        // as made. A link or junction ends the pass: nothing is written
        // through it.
        const std::string name = names.back();
        names.pop_back();
        const staging::ReachedFolder folder = m_folders.Reach(names, win::FolderMaking::kAll);
        if (folder.error == win::kLinkInTheWay) {
            Logger::Error("CCopyFiles::CopyPaths::link or junction in the way", folder.path);
            result.linkInTheWay = folder.path;
            break;
        }
        if (folder.error != ERROR_SUCCESS) {
            // A file where the target's own folder should be shows at the copy.
            const bool ownFolder =
                folder.fileInTheWay && win::SamePath(folder.path, staging::DirectoryPart(win::FullPathName(target)));
            if (ownFolder)
                NoteFailure(result, "CCopyFiles::CopyPaths::cannot copy to ", target, folder.error);
            else
                NoteFailure(result, "CCopyFiles::CopyPaths::cannot create the folder of ", target, folder.error);
            continue;
        }
        // A sealed program copies only what its seal names, hashed as it is
        // copied; a copy that differs is not kept.
        const core::SealedFile* sealed = m_seal != nullptr ? SealedSource(node->source) : nullptr;
        if (m_seal != nullptr && sealed == nullptr) {
            NoteNotAsSealed(node->source, "is not part of the sealed depot");
            ++result.failures;
            continue;
        }
        const unsigned long error = staging::CopyInto(folder.folder, name, node->source, buffer, sealed);
        if (error == staging::kNotAsSealed) {
            NoteNotAsSealed(node->source, "does not match the sealed depot: it differs");
            ++result.failures;
        } else if (error != ERROR_SUCCESS) {
            NoteFailure(result, "CCopyFiles::CopyPaths::cannot copy to ", target, error);
        }
    }
    return result;
}
