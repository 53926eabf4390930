#include "win/FolderAt.h"

#include <winternl.h>

#include <aclapi.h>

#include "win/Ntdll.h"
#include "win/Utf.h"

namespace win {

namespace {

// Older headers lack these.
constexpr ULONG kOpenReparsePoint = 0x00200000; // FILE_OPEN_REPARSE_POINT
constexpr NTSTATUS kNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS kNameCollision = static_cast<NTSTATUS>(0xC0000035);

template <typename Fn> Fn Export(const wchar_t* module, const char* name)
{
    const HMODULE loaded = ::GetModuleHandleW(module);
    if (loaded == nullptr)
        return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(loaded, name)));
}

// One NtCreateFile relative to `root`; the status as the kernel gives it.
NTSTATUS CreateAt(HANDLE root, const std::string& name, ACCESS_MASK access, ULONG share, ULONG disposition,
                  ULONG options, Handle& opened)
{
    opened.Close();
    std::wstring wide = ToWide(name);
    // One name only: the kernel would take a backslash as a way further down,
    // and "." or ".." as names, not as the steps a path resolver makes of them.
    if (wide.empty() || wide == L"." || wide == L".." || wide.find_first_of(L"\\/") != std::wstring::npos ||
        wide.size() * sizeof(wchar_t) > 0xFFF0)
        return static_cast<NTSTATUS>(0xC0000033); // STATUS_OBJECT_NAME_INVALID
    HANDLE handle = nullptr;
    const NTSTATUS result = NtCreateStatus(root, wide.data(), wide.size(), access | SYNCHRONIZE, FILE_ATTRIBUTE_NORMAL,
                                           share, disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, handle);
    if (result >= 0)
        opened = Handle(handle);
    return result;
}

} // namespace

unsigned long OpenFolderAt(HANDLE parent, const std::string& name, bool make, bool followLink, FolderSharing sharing,
                           Handle& folder)
{
    const ULONG share =
        FILE_SHARE_READ | FILE_SHARE_WRITE | (sharing == FolderSharing::kPassing ? FILE_SHARE_DELETE : 0);
    return NtErrorOf(CreateAt(parent, name, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL,
                              share, make ? FILE_OPEN_IF : FILE_OPEN,
                              FILE_DIRECTORY_FILE | (followLink ? 0 : kOpenReparsePoint), folder));
}

unsigned long OpenFileToAppendAt(HANDLE folder, const std::string& name, Handle& file)
{
    const ACCESS_MASK access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES;
    const ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const ULONG options = FILE_NON_DIRECTORY_FILE | kOpenReparsePoint;
    // Not "open or make" in one call: where a dangling Linux link stands (under
    // Wine), that would make the file the link points to. The file that is
    // there first; else a new one, which fails on any name, a link's included;
    // and once more the file that is there, for a writer that made it between.
    NTSTATUS result = CreateAt(folder, name, access, share, FILE_OPEN, options, file);
    if (result == kNameNotFound) {
        result = CreateAt(folder, name, access, share, FILE_CREATE, options, file);
        if (result == kNameCollision)
            result = CreateAt(folder, name, access, share, FILE_OPEN, options, file);
    }
    return NtErrorOf(result);
}

Handle OpenRootFolder(const std::string& root)
{
    return Handle(::CreateFileW(ToWide(root).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool OwnedByAdministratorsOrSystem(HANDLE handle)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR security = nullptr;
    if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &security) != ERROR_SUCCESS)
        return false;
    const bool system = owner != nullptr && (::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                                             ::IsWellKnownSid(owner, WinLocalSystemSid));
    ::LocalFree(security);
    return system;
}

void EnforceRedirectionTrust()
{
    // PROCESS_MITIGATION_REDIRECTION_TRUST_POLICY, which older headers lack:
    // bit 0 enforces, bit 1 only audits.
    struct RedirectionTrustPolicy {
        DWORD flags;
    };
    constexpr int kRedirectionTrustPolicy = 16; // ProcessRedirectionTrustPolicy
    using SetPolicyFn = BOOL(WINAPI*)(int, PVOID, SIZE_T);
    static const auto setPolicy = Export<SetPolicyFn>(L"kernel32.dll", "SetProcessMitigationPolicy");
    if (setPolicy == nullptr)
        return;
    RedirectionTrustPolicy policy{1};
    setPolicy(kRedirectionTrustPolicy, &policy, sizeof policy);
}

} // namespace win
