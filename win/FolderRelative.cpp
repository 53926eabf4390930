/*
 * Makes, opens, renames and deletes entries beneath a folder that the caller already holds open.
 * The making and opening calls differ only in access, sharing, disposition and options; Open
 * checks the name and passes it to NtCreate with the held folder as root. A folder handle gained
 * here can be the parent of the next call, so a tree is walked one level at a time. RenameInto and
 * DeleteOnClose need a file handle with DELETE access, such as CreateFileIn gives.
 */
#include "win/FolderRelative.h"

#include <winternl.h>

#include "win/Ntdll.h"
#include "win/Utf.h"

namespace win {

namespace {

// Folders are held for what the copy pass asks of them, and pinned: no delete
// sharing, so that nobody renames one away and puts a link in its place.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ULONG kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;

unsigned long Open(HANDLE parent, const std::string& name, ACCESS_MASK access, ULONG sharing, ULONG disposition,
                   ULONG options, Handle& held)
{
    // Closed before anything else, so a failure leaves the caller with an empty handle and not the
    // earlier one. For the same reason `held` must not own `parent`, which is still needed below.
    held.Close();
    // One name, never a path: the kernel would follow separators in it.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("\\/") != std::string::npos)
        return ERROR_INVALID_NAME;
    std::wstring wide = ToWide(name);
    HANDLE handle = nullptr;
    const unsigned long error =
        NtCreate(parent, wide, access, FILE_ATTRIBUTE_NORMAL, sharing, disposition, options, nullptr, handle);
    if (error == ERROR_SUCCESS)
        held = Handle(handle);
    return error;
}

} // namespace

unsigned long MakeFolderIn(HANDLE parent, const std::string& name, Handle& held)
{
    return Open(parent, name, kFolderAccess, kFolderSharing, FILE_CREATE,
                FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, held);
}

unsigned long OpenIn(HANDLE parent, const std::string& name, Entry entry, Handle& held)
{
    if (entry == Entry::kFolder)
        return Open(parent, name, kFolderAccess, kFolderSharing, FILE_OPEN,
                    FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, held);
    // Unlike a folder, the file is shared for deletion too, so this handle does not pin its name.
    return Open(parent, name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
                FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, held);
}

unsigned long CreateFileIn(HANDLE folder, const std::string& name, Handle& file)
{
    return Open(folder, name, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0, FILE_CREATE,
                FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY | FILE_SYNCHRONOUS_IO_NONALERT, file);
}

unsigned long HoldFileIn(HANDLE folder, const std::string& name, Handle& held)
{
    // GENERIC_READ includes SYNCHRONIZE for a file, which the synchronous option requires; the
    // other callers name that right themselves.
    return Open(folder, name, GENERIC_READ, FILE_SHARE_READ, FILE_OPEN,
                FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SEQUENTIAL_ONLY | FILE_SYNCHRONOUS_IO_NONALERT,
                held);
}

unsigned long RenameInto(HANDLE file, HANDLE folder, const std::string& name)
{
    if (name.empty() || name.find_first_of("\\/") != std::string::npos)
        return ERROR_INVALID_NAME;
    return NtRenameInto(file, folder, ToWide(name), true);
}

unsigned long DeleteOnClose(HANDLE file)
{
    FILE_DISPOSITION_INFO info{};
    info.DeleteFile = TRUE;
    if (!::SetFileInformationByHandle(file, FileDispositionInfo, &info, sizeof info))
        return ::GetLastError();
    return ERROR_SUCCESS;
}

} // namespace win
