#include "staging/HeldFolders.h"

#include <optional>
#include <utility>

#include "core/WindowsNames.h"
#include "win/FolderRelative.h"
#include "win/Utf.h"

namespace staging {

namespace {

// One buffer serves the pass. Larger ones are no faster: under Wine a copy
// through 1 MiB took two to four times as long as through 64 KiB, the size
// the system's own CopyFile uses there.
constexpr std::size_t kCopyBuffer = 64 * 1024;
// Names for a replacing copy that are taken already are tried again.
constexpr int kSpareNameAttempts = 100;

bool ChangedByPathLayer(const std::string& name)
{
    return name.back() == '.' || name.back() == ' ' || name.find(':') != std::string::npos;
}

bool HasPrefixFolder(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() + 1 && path[folder.size()] == '\\' &&
           win::SamePath(path.substr(0, folder.size()), folder);
}

// Whether the folder's handle reaches the path it was opened at. A link that
// Windows shows as a plain folder (Wine shows a Linux link so) leads
// elsewhere; a short name in the path is read long first.
bool ReachesOwnPath(HANDLE folder, const std::string& path)
{
    const std::string reached = win::FinalPathOf(folder);
    if (reached.empty() || win::SamePath(reached, path))
        return true;
    return path.find('~') != std::string::npos && win::SamePath(reached, win::LongPathName(path));
}

struct BasicInfo {
    DWORD attributes = 0;
    FILETIME lastWrite{};
};

// A copy that fails leaves nothing behind.
unsigned long Abandon(HANDLE file, unsigned long error)
{
    win::DeleteOnClose(file);
    return error;
}

unsigned long WriteAll(HANDLE file, const char* data, DWORD size)
{
    while (size > 0) {
        DWORD written = 0;
        if (!::WriteFile(file, data, size, &written, nullptr))
            return ::GetLastError();
        if (written == 0)
            return ERROR_WRITE_FAULT;
        data += written;
        size -= written;
    }
    return ERROR_SUCCESS;
}

// Copies to the end of the source. With `sealed`, the bytes written are
// hashed as they go and must be the sealed ones; without, nothing is hashed.
unsigned long CopyContent(HANDLE from, HANDLE to, std::vector<char>& buffer, const core::SealedFile* sealed)
{
    if (buffer.size() < kCopyBuffer)
        buffer.resize(kCopyBuffer);
    // Built only for a sealed copy: an unsealed run asks nothing of the processor.
    std::optional<core::Sha256> hash;
    if (sealed != nullptr)
        hash.emplace();
    std::uint64_t size = 0;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return ::GetLastError();
        if (got == 0)
            break;
        const unsigned long error = WriteAll(to, buffer.data(), got);
        if (error != ERROR_SUCCESS)
            return error;
        if (sealed != nullptr) {
            hash->Update(buffer.data(), got);
            size += got;
            // More than was sealed is not read to its end.
            if (size > sealed->size)
                return kNotAsSealed;
        }
    }
    if (sealed != nullptr && (size != sealed->size || hash->Final() != sealed->digest))
        return kNotAsSealed;
    return ERROR_SUCCESS;
}

// The source as a copy reads it: shared as the listing opened it (a depot
// file another program writes is copied as it stands), or, sealed, for
// reading only, so that nobody changes it while it is hashed.
win::Handle OpenSource(const std::string& source, bool sealed)
{
    const DWORD sharing = sealed ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return win::Handle(::CreateFileW(win::ToWide(source).c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// The attributes a copy keeps, and the source's time of last writing; the
// other times are the copy's own.
unsigned long KeepAttributes(HANDLE file, const BasicInfo& source)
{
    constexpr DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO info{};
    info.LastWriteTime.LowPart = source.lastWrite.dwLowDateTime;
    info.LastWriteTime.HighPart = static_cast<LONG>(source.lastWrite.dwHighDateTime);
    info.FileAttributes = source.attributes & kept;
    if (info.FileAttributes == 0)
        info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info))
        return ::GetLastError();
    return ERROR_SUCCESS;
}

// A read-only file is not replaced by a rename: its attribute comes off first,
// through a handle opened without following a link at its name.
bool TakeOffReadOnly(HANDLE folder, const std::string& name)
{
    win::Handle old;
    if (win::OpenIn(folder, name, win::Entry::kFile, old) != ERROR_SUCCESS)
        return false;
    FILE_BASIC_INFO info{};
    if (!::GetFileInformationByHandleEx(old.Get(), FileBasicInfo, &info, sizeof info) ||
        !(info.FileAttributes & FILE_ATTRIBUTE_READONLY) || (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    FILE_BASIC_INFO change{};
    change.FileAttributes = info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (change.FileAttributes == 0)
        change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return ::SetFileInformationByHandle(old.Get(), FileBasicInfo, &change, sizeof change) != FALSE;
}

// A new file beside the one it will replace, under a name nobody uses.
unsigned long CreateSpare(HANDLE folder, std::string& spare, win::Handle& file)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < kSpareNameAttempts; ++attempt) {
        spare = "~copy" + std::to_string(::GetCurrentProcessId()) + "." + std::to_string(++counter) + ".tmp";
        const unsigned long error = win::CreateFileIn(folder, spare, file);
        if (error != ERROR_ALREADY_EXISTS)
            return error;
    }
    return ERROR_ALREADY_EXISTS;
}

} // namespace

bool NamesBelow(const std::string& root, const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    std::string folder = win::FullPathName(root);
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    const std::string full = win::FullPathName(path);
    if (folder.empty() || !HasPrefixFolder(full, folder))
        return false;
    std::size_t at = folder.size();
    while (at < full.size()) {
        const std::size_t start = at + 1;
        std::size_t end = full.find('\\', start);
        if (end == std::string::npos)
            end = full.size();
        if (end > start) {
            names.push_back(full.substr(start, end - start));
            if (ChangedByPathLayer(names.back()))
                return false;
        }
        at = end;
    }
    return !names.empty();
}

HeldFolders::HeldFolders(std::string root) : m_root(std::move(root))
{
    m_rootFull = win::FullPathName(m_root);
    while (!m_rootFull.empty() && m_rootFull.back() == '\\')
        m_rootFull.pop_back();
}

void HeldFolders::UseRoot(HANDLE root)
{
    m_held.clear();
    m_ownRoot.Close();
    m_rootHandle = root;
}

HANDLE HeldFolders::Root(unsigned long& error)
{
    if (m_rootHandle == nullptr) {
        m_ownRoot = win::OpenNoFollow(m_root, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (!m_ownRoot.IsValid()) {
            error = ::GetLastError();
            return nullptr;
        }
        m_rootHandle = m_ownRoot.Get();
    }
    return m_rootHandle;
}

ReachedFolder HeldFolders::Reach(const std::vector<std::string>& names, win::FolderMaking making)
{
    ReachedFolder reached;
    HANDLE parent = Root(reached.error);
    if (parent == nullptr) {
        reached.path = m_root;
        return reached;
    }
    std::string key;
    std::string path = m_rootFull;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        key += '\\';
        key += core::WindowsNameKey(name);
        path += '\\';
        path += name;
        const auto it = m_held.find(key);
        if (it != m_held.end()) {
            parent = it->second.handle.Get();
            path = it->second.path;
            continue;
        }

        const bool last = i + 1 == names.size();
        win::Handle folder;
        unsigned long error = ERROR_ALREADY_EXISTS;
        if (making == win::FolderMaking::kAll || (making == win::FolderMaking::kLastOnly && last))
            error = win::MakeFolderIn(parent, name, folder);
        if (error == ERROR_ALREADY_EXISTS) {
            // There before: held only once it shows it is a plain folder of
            // its own name.
            error = win::OpenIn(parent, name, win::Entry::kFolder, folder);
            if (error == ERROR_SUCCESS && (win::IsReparsePoint(folder.Get()) || !ReachesOwnPath(folder.Get(), path)))
                error = win::kLinkInTheWay;
            if (error == ERROR_DIRECTORY) {
                error = ERROR_PATH_NOT_FOUND;
                reached.fileInTheWay = true;
            }
        }
        if (error != ERROR_SUCCESS) {
            reached.error = error;
            reached.path = path;
            return reached;
        }
        parent = folder.Get();
        m_held.emplace(key, Held{std::move(folder), path});
    }
    reached.folder = parent;
    return reached;
}

unsigned long CopyInto(HANDLE folder, const std::string& name, const std::string& source, std::vector<char>& buffer,
                       const core::SealedFile* sealed)
{
    const win::Handle from = OpenSource(source, sealed != nullptr);
    if (!from.IsValid())
        return ::GetLastError();
    BY_HANDLE_FILE_INFORMATION sourceInfo{};
    if (!::GetFileInformationByHandle(from.Get(), &sourceInfo))
        return ::GetLastError();
    const BasicInfo basic{sourceInfo.dwFileAttributes, sourceInfo.ftLastWriteTime};

    win::Handle to;
    std::string spare;
    unsigned long error = win::CreateFileIn(folder, name, to);
    if (error == ERROR_ALREADY_EXISTS)
        error = CreateSpare(folder, spare, to);
    if (error != ERROR_SUCCESS)
        return error;
    error = CopyContent(from.Get(), to.Get(), buffer, sealed);
    if (error == ERROR_SUCCESS)
        error = KeepAttributes(to.Get(), basic);
    if (error == ERROR_SUCCESS && !spare.empty()) {
        error = win::RenameInto(to.Get(), folder, name);
        if (error == ERROR_ACCESS_DENIED && TakeOffReadOnly(folder, name))
            error = win::RenameInto(to.Get(), folder, name);
    }
    return error == ERROR_SUCCESS ? error : Abandon(to.Get(), error);
}

unsigned long CopySealed(HANDLE folder, const std::string& name, const std::string& source,
                         const core::SealedFile& sealed, std::vector<char>& buffer)
{
    const win::Handle from = OpenSource(source, true);
    if (!from.IsValid())
        return ::GetLastError();
    win::Handle to;
    unsigned long error = win::CreateFileIn(folder, name, to);
    if (error != ERROR_SUCCESS)
        return error;
    error = CopyContent(from.Get(), to.Get(), buffer, &sealed);
    return error == ERROR_SUCCESS ? error : Abandon(to.Get(), error);
}

} // namespace staging
