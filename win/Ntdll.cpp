#include "win/Ntdll.h"

#include <winternl.h>

#include "win/SystemLibrary.h"

namespace win {

namespace {

using NtCreateFileFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                        ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using NtStatusToErrorFn = ULONG(NTAPI*)(NTSTATUS);

struct NtCalls {
    Module ntdll;
    NtCreateFileFn create = nullptr;
    NtStatusToErrorFn toError = nullptr;

    NtCalls()
    {
        DWORD error = 0;
        ntdll = LoadSystemLibrary("ntdll.dll", error);
        create = ntdll.Proc<NtCreateFileFn>("NtCreateFile");
        toError = ntdll.Proc<NtStatusToErrorFn>("RtlNtStatusToDosError");
    }
};

} // namespace

unsigned long NtCreate(HANDLE root, std::wstring& name, ACCESS_MASK access, ULONG attributes, ULONG sharing,
                       ULONG disposition, ULONG options, PSECURITY_DESCRIPTOR security, HANDLE& handle)
{
    static const NtCalls calls;
    handle = nullptr;
    if (calls.create == nullptr || calls.toError == nullptr)
        return ERROR_PROC_NOT_FOUND;
    if (name.size() * sizeof(wchar_t) > 0xFFF0)
        return ERROR_FILENAME_EXCED_RANGE;
    UNICODE_STRING text;
    text.Buffer = name.data();
    text.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, root, security);
    IO_STATUS_BLOCK status{};
    const NTSTATUS result =
        calls.create(&handle, access, &object, &status, nullptr, attributes, sharing, disposition, options, nullptr, 0);
    if (result >= 0)
        return ERROR_SUCCESS;
    handle = nullptr;
    const ULONG error = calls.toError(result);
    return error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error;
}

} // namespace win
