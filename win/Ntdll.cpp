/*
 * Creates, opens and renames files through ntdll's own calls and turns the kernel's statuses into
 * Windows error codes. The first use loads ntdll and looks up three exports, which are then shared
 * by every later call. An export that is missing stays null, so each function tests the pointers
 * it needs before it calls them. NtCreate sends the status of NtCreateStatus through NtErrorOf, as
 * NtRenameInto does with its own.
 */
#include "win/Ntdll.h"

#include <winternl.h>

#include <vector>

#include "win/NtCreateFile.h"
#include "win/SystemLibrary.h"

namespace win {

namespace {

using NtSetInformationFileFn = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
using NtStatusToErrorFn = ULONG(NTAPI*)(NTSTATUS);

// The kernel's class number of a rename; the layout of its structure is
// FILE_RENAME_INFO's.
constexpr auto kFileRenameInformation = static_cast<FILE_INFORMATION_CLASS>(10);

struct NtCalls {
    Module ntdll;
    NtCreateFileFn create = nullptr;
    NtSetInformationFileFn setInformation = nullptr;
    NtStatusToErrorFn toError = nullptr;

    NtCalls()
    {
        DWORD error = 0;
        // The error is dropped: an empty module makes Proc return null, and the callers report
        // that.
        ntdll = LoadSystemLibrary("ntdll.dll", error);
        create = ntdll.Proc<NtCreateFileFn>("NtCreateFile");
        setInformation = ntdll.Proc<NtSetInformationFileFn>("NtSetInformationFile");
        toError = ntdll.Proc<NtStatusToErrorFn>("RtlNtStatusToDosError");
    }
};

const NtCalls& Calls()
{
    // Built once, even when several threads arrive together; the Module inside keeps loaded the
    // DLL that the pointers lead into.
    static const NtCalls calls;
    return calls;
}

// Older headers lack it.
constexpr NTSTATUS kStatusProcedureNotFound = static_cast<NTSTATUS>(0xC000007A);

} // namespace

unsigned long NtErrorOf(long status)
{
    if (status >= 0)
        return ERROR_SUCCESS;
    const NtCalls& calls = Calls();
    if (calls.toError == nullptr)
        return ERROR_PROC_NOT_FOUND;
    const ULONG error = calls.toError(status);
    // Both codes mean a taken name: 80 becomes 183, so callers test for one value.
    return error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error;
}

long NtCreateStatus(HANDLE root, const wchar_t* name, std::size_t length, ACCESS_MASK access, ULONG attributes,
                    ULONG sharing, ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR security, HANDLE& handle)
{
    const NtCalls& calls = Calls();
    handle = nullptr;
    if (calls.create == nullptr)
        return kStatusProcedureNotFound;
    return CreateRelative(calls.create, root, name, length, access, attributes, sharing, disposition, options, security,
                          handle);
}

unsigned long NtCreate(HANDLE root, std::wstring& name, ACCESS_MASK access, ULONG attributes, ULONG sharing,
                       ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR security, HANDLE& handle)
{
    // Tested before the create, so that no file is made when a failure could not be translated. A
    // missing NtCreateFile comes back from NtCreateStatus as a failure status.
    if (Calls().toError == nullptr) {
        handle = nullptr;
        return ERROR_PROC_NOT_FOUND;
    }
    return NtErrorOf(NtCreateStatus(root, name.data(), name.size(), access, attributes, sharing, disposition, options,
                                    security, handle));
}

unsigned long NtRenameInto(HANDLE file, HANDLE root, const std::wstring& name, bool replace)
{
    const NtCalls& calls = Calls();
    if (calls.setInformation == nullptr || calls.toError == nullptr)
        return ERROR_PROC_NOT_FOUND;
    // The structure ends in the name, whose length it gives in bytes.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
    // FILE_RENAME_INFO already counts one character, so the buffer has a little room to spare. For
    // "ab" FileNameLength is 4; no terminator is counted.
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = root;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    name.copy(info->FileName, name.size());
    IO_STATUS_BLOCK status{};
    const NTSTATUS result =
        calls.setInformation(file, &status, info, static_cast<ULONG>(buffer.size()), kFileRenameInformation);
    return NtErrorOf(result);
}

} // namespace win
