// One NtCreateFile of a name relative to a folder held by handle: every
// program that makes or opens files so (the run, the log, the depot check and
// the runtime package's stub) calls this one. It allocates nothing, so the
// stub, which imports the call from ntdll, compiles it in; the others look the
// call up at run time (win/Ntdll.h).
#pragma once

#include <windows.h>

#include <winternl.h>

#include <cstddef>

namespace win {

using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);

inline constexpr NTSTATUS kStatusNameTooLong = static_cast<NTSTATUS>(0xC0000106);

// `create` (ntdll's NtCreateFile) on `name`, `length` wide characters: one
// name inside the folder `root` holds (none: that folder itself), or a full
// kernel path ("\??\C:\x") when `root` is null. `security` may be null (the
// parent's inherited security). The kernel's status; on success `handle` is
// set and, when asked, `created` says whether the call made the name.
inline NTSTATUS CreateRelative(NtCreateFileFn create, HANDLE root, const wchar_t* name, std::size_t length,
                               ACCESS_MASK access, ULONG attributes, ULONG sharing, ULONG disposition, ULONG options,
                               PSECURITY_DESCRIPTOR security, HANDLE& handle, bool* created = nullptr)
{
    handle = nullptr;
    // The kernel counts a name's bytes in 16 bits.
    if (length * sizeof(wchar_t) > 0xFFF0)
        return kStatusNameTooLong;
    UNICODE_STRING text;
    text.Buffer = length > 0 ? const_cast<wchar_t*>(name) : nullptr;
    text.Length = static_cast<USHORT>(length * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, root, security);
    IO_STATUS_BLOCK io{};
    HANDLE opened = nullptr;
    const NTSTATUS status =
        create(&opened, access, &object, &io, nullptr, attributes, sharing, disposition, options, nullptr, 0);
    if (status < 0)
        return status;
    handle = opened;
    if (created != nullptr)
        *created = io.Information == FILE_CREATED;
    return status;
}

} // namespace win
