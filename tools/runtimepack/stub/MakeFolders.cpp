#include "MakeFolders.h"

#include <cwchar>

#include "Owners.h"

namespace runtimestub {

namespace {

bool IsFolder(const wchar_t* path)
{
    const DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The path the handle reaches, links resolved, into `out` (kPathChars wide
// characters); its length, 0 when the system cannot tell.
std::size_t FinalPath(HANDLE handle, wchar_t* out)
{
    const DWORD length = ::GetFinalPathNameByHandleW(handle, out, static_cast<DWORD>(kPathChars), FILE_NAME_NORMALIZED);
    return length < kPathChars ? length : 0;
}

// Checks, level by level, that the folders of a path are plain folders that
// lie where their names say: no reparse point, and each reaches its parent's
// own path and its name (where Wine shows a Linux link as a plain folder, the
// path it reaches tells). `reached` holds the last checked level's path.
class FolderCheck {
public:
    FolderCheck() : m_reached(kPathChars * sizeof(wchar_t)), m_level(kPathChars * sizeof(wchar_t)) {}
    explicit operator bool() const { return m_reached && m_level; }

    // The level path[0..end) (the buffer holds a zero at end); `start` is
    // where its name begins. False for a link.
    bool Plain(const wchar_t* path, std::size_t start)
    {
        if (m_reachedLength == 0 && !Parent(path, start))
            return false;
        FileHandle folder(::CreateFileW(path, FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!folder.Valid() || ShapeOf(folder.Get()) != Shape::Folder)
            return false;
        const std::size_t length = FinalPath(folder.Get(), m_level.Wide());
        const std::size_t name = std::wcslen(path + start);
        if (length == 0 || length != m_reachedLength + 1 + name || m_level.Wide()[m_reachedLength] != L'\\' ||
            ::CompareStringOrdinal(m_level.Wide(), static_cast<int>(m_reachedLength), m_reached.Wide(),
                                   static_cast<int>(m_reachedLength), TRUE) != CSTR_EQUAL ||
            ::CompareStringOrdinal(m_level.Wide() + m_reachedLength + 1, static_cast<int>(name), path + start,
                                   static_cast<int>(name), TRUE) != CSTR_EQUAL)
            return false;
        std::wmemcpy(m_reached.Wide(), m_level.Wide(), length);
        m_reachedLength = length;
        return true;
    }

private:
    // Where the folder above the first checked level leads: the caller's
    // business, links and all.
    bool Parent(const wchar_t* path, std::size_t start)
    {
        if (start < 2)
            return false;
        // A drive's root keeps its backslash ("X:" alone names the volume).
        const std::size_t parentLength = path[start - 2] == L':' ? start : start - 1;
        std::wmemcpy(m_level.Wide(), path, parentLength);
        m_level.Wide()[parentLength] = L'\0';
        FileHandle parent(::CreateFileW(m_level.Wide(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!parent.Valid())
            return false;
        m_reachedLength = FinalPath(parent.Get(), m_reached.Wide());
        // A drive root reaches "X:\": its children follow without a second backslash.
        if (m_reachedLength > 0 && m_reached.Wide()[m_reachedLength - 1] == L'\\')
            --m_reachedLength;
        return m_reachedLength != 0;
    }

    HeapBuffer m_reached;
    HeapBuffer m_level;
    std::size_t m_reachedLength = 0;
};

} // namespace

Shape ShapeOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return Shape::Unknown;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Shape::Link;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Shape::Folder;
    return info.nNumberOfLinks == 1 ? Shape::File : Shape::Link;
}

bool MakeFolders(wchar_t* path, std::size_t from, std::size_t length, DWORD& error, std::size_t checkFrom)
{
    FolderCheck check;
    if (!check) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    std::size_t start = from; // where the level's name begins
    while (start > 0 && path[start - 1] != L'\\')
        --start;
    for (std::size_t i = from; i <= length; ++i) {
        if (i < length && path[i] != L'\\')
            continue;
        if (i == 0 || path[i - 1] == L'\\') {
            start = i + 1;
            continue;
        }
        const wchar_t kept = path[i];
        path[i] = L'\0';
        bool ok = IsFolder(path);
        if (!ok) {
            ok = ::CreateDirectoryW(path, nullptr) != FALSE;
            error = ok ? 0 : ::GetLastError();
            if (!ok && error == ERROR_ALREADY_EXISTS)
                ok = IsFolder(path); // made meanwhile, or a file in the way
        }
        if (ok && i >= checkFrom && !check.Plain(path, start)) {
            error = kLinkInTheWay;
            ok = false;
        }
        path[i] = kept;
        start = i + 1;
        if (!ok)
            return false;
    }
    return true;
}

} // namespace runtimestub
