// The kernel's own file calls, looked up in ntdll from the system folder at
// run time: they make a file or folder and open it in one step, and name it
// relative to a folder held by handle.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace win {

// NtCreateFile on `name`: a full kernel path ("\??\C:\x") when `root` is
// null, else one name inside the folder `root` holds. `security` may be null
// (the parent's inherited security). ERROR_SUCCESS with `handle` set, or the
// system's error code (ERROR_ALREADY_EXISTS for a name that is taken,
// ERROR_PROC_NOT_FOUND when ntdll lacks the call).
unsigned long NtCreate(HANDLE root, std::wstring& name, ACCESS_MASK access, ULONG attributes, ULONG sharing,
                       ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR security, HANDLE& handle);

// The same (CreateRelative) with the kernel's status as it gives it: one name
// of `length` wide characters, which need not end in a null.
long NtCreateStatus(HANDLE root, const wchar_t* name, std::size_t length, ACCESS_MASK access, ULONG attributes,
                    ULONG sharing, ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR security, HANDLE& handle);

// The system's error code for a kernel status (ERROR_SUCCESS for a success).
unsigned long NtErrorOf(long status);

// Renames the open file to `name` inside the folder `root` holds
// (NtSetInformationFile with a root directory: the name is read by the kernel
// as given, never against the current folder), replacing what is there of
// that name when `replace`.
unsigned long NtRenameInto(HANDLE file, HANDLE root, const std::wstring& name, bool replace);

} // namespace win
