/*
 * Makes and opens folders and files by handle and checks what was really reached. CreateBelow does
 * a single step relative to a parent handle. HoldFolder adds the checks for a folder that was
 * there before, using ShapeOf for its kind and FinalPath with Reaches for its place. MakeTarget
 * prepares the parents by path, then goes through HoldFolder for the target itself. The caller
 * owns each handle returned.
 */
#include "MakeFolders.h"

#include "Owners.h"
#include "win/NtCreateFile.h"

namespace runtimestub {

Shape ShapeOf(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return Shape::Unknown;
    // Tested before the folder attribute, because a junction carries both and would otherwise pass
    // as a folder.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return Shape::Link;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return Shape::Folder;
    return info.nNumberOfLinks == 1 ? Shape::File : Shape::Link;
}

std::size_t FinalPath(HANDLE handle, wchar_t* out)
{
    const DWORD length = ::GetFinalPathNameByHandleW(handle, out, static_cast<DWORD>(kPathChars), FILE_NAME_NORMALIZED);
    // When the buffer is too small the system returns the size it needs, which is no length of a
    // path in `out`; that becomes 0 like any other failure.
    return length < kPathChars ? length : 0;
}

bool Reaches(const wchar_t* final, std::size_t finalLength, const wchar_t* above, std::size_t aboveLength,
             const wchar_t* name, std::size_t nameLength)
{
    // The lengths are compared first, which keeps the later reads inside `final`. With `above` of
    // 11 characters and the name "bin", only a path of 15 can match, with its backslash at index
    // 11.
    return aboveLength > 0 && finalLength == aboveLength + 1 + nameLength && final[aboveLength] == L'\\' &&
           ::CompareStringOrdinal(final, static_cast<int>(aboveLength), above, static_cast<int>(aboveLength), TRUE) ==
               CSTR_EQUAL &&
           ::CompareStringOrdinal(final + aboveLength + 1, static_cast<int>(nameLength), name,
                                  static_cast<int>(nameLength), TRUE) == CSTR_EQUAL;
}

HANDLE CreateBelow(HANDLE parent, const wchar_t* name, std::size_t length, ACCESS_MASK access, ULONG share,
                   ULONG disposition, ULONG options, DWORD& error, bool& made)
{
    made = false;
    // The native call counts a name's bytes in 16 bits: 0x7FF0 characters are 65504 bytes, which
    // still fits.
    if (length == 0 || length > 0x7FF0) {
        error = ERROR_FILENAME_EXCED_RANGE;
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = nullptr;
    const NTSTATUS status =
        win::CreateRelative(::NtCreateFile, parent, name, length, access, FILE_ATTRIBUTE_NORMAL, share, disposition,
                            options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, handle, &made);
    if (status < 0) {
        error = ::RtlNtStatusToDosError(status);
        // Two system codes mean the name is taken; callers test for just one.
        if (error == ERROR_FILE_EXISTS)
            error = ERROR_ALREADY_EXISTS;
        return INVALID_HANDLE_VALUE;
    }
    error = 0;
    return handle;
}

HANDLE HoldFolder(HANDLE parent, const wchar_t* name, std::size_t length, const wchar_t* above, std::size_t aboveLength,
                  const wchar_t* tail, std::size_t tailLength, ULONG share, DWORD& error)
{
    bool made = false;
    FileHandle folder(
        CreateBelow(parent, name, length, kFolderAccess, share, FILE_OPEN_IF, FILE_DIRECTORY_FILE, error, made));
    // A folder made by this very call had nothing in its place before, so it skips the checks
    // below.
    if (!folder.Valid() || made)
        return folder.Release();
    // There already: it must be a plain folder where its name says.
    bool plain = ShapeOf(folder.Get()) == Shape::Folder;
    if (plain) {
        HeapBuffer final(kPathChars * sizeof(wchar_t));
        if (!final) {
            error = ERROR_NOT_ENOUGH_MEMORY;
            return INVALID_HANDLE_VALUE;
        }
        plain = Reaches(final.Wide(), FinalPath(folder.Get(), final.Wide()), above, aboveLength, tail, tailLength);
    }
    if (!plain) {
        error = kLinkInTheWay;
        return INVALID_HANDLE_VALUE;
    }
    return folder.Release();
}

HANDLE MakeTarget(wchar_t* path, std::size_t from, std::size_t length, DWORD& error)
{
    constexpr DWORD kAnyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    std::size_t name = length; // where the target's own name begins
    while (name > from && path[name - 1] != L'\\')
        --name;
    const wchar_t kept = path[length];
    if (length <= from) {
        // A drive's or a share's root: the caller's, taken as it is.
        path[length] = L'\0';
        HANDLE root =
            ::CreateFileW(path, kFolderAccess, kAnyShare, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        error = root == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        path[length] = kept;
        return root;
    }
    // The folders above the target, made by path where missing.
    for (std::size_t i = from; i < name; ++i) {
        // A doubled separator has no name in front of it and so no folder to make.
        if (path[i] != L'\\' || path[i - 1] == L'\\')
            continue;
        path[i] = L'\0';
        const bool made = ::CreateDirectoryW(path, nullptr) != FALSE;
        error = made ? 0 : ::GetLastError();
        path[i] = L'\\';
        // Access denied is let pass because a folder that exists may still refuse the call. If it
        // is really missing, a later step fails on it.
        if (!made && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED)
            return INVALID_HANDLE_VALUE;
    }
    // The parent, links and all, then the target relative to it. A drive's
    // root keeps its backslash ("X:" alone names the volume).
    const std::size_t parentLength = path[name - 2] == L':' ? name : name - 1;
    // In "\\?\C:\data" the name starts at 7 and the parent keeps its backslash (length 7), so the
    // null lands on the 'd'. In "\\?\C:\a\b" it starts at 9, and the null replaces the backslash
    // at 8.
    const wchar_t separator = path[parentLength];
    path[parentLength] = L'\0';
    // Asked for no more than its attributes: a folder made relative to it
    // needs no right on the parent's handle, only on the parent itself.
    FileHandle parent(::CreateFileW(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, kAnyShare, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    error = parent.Valid() ? 0 : ::GetLastError();
    // Put back before the check, so the failing return also leaves the caller's path whole.
    path[parentLength] = separator;
    if (!parent.Valid())
        return INVALID_HANDLE_VALUE;
    HeapBuffer above(kPathChars * sizeof(wchar_t));
    if (!above) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return INVALID_HANDLE_VALUE;
    }
    std::size_t aboveLength = FinalPath(parent.Get(), above.Wide());
    // A drive root reaches "X:\": its children follow without a second backslash.
    if (aboveLength > 0 && above.Wide()[aboveLength - 1] == L'\\')
        --aboveLength;
    if (aboveLength == 0) {
        error = kLinkInTheWay;
        return INVALID_HANDLE_VALUE;
    }
    return HoldFolder(parent.Get(), path + name, length - name, above.Wide(), aboveLength, path + name, length - name,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, error);
}

} // namespace runtimestub
