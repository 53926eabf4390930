/*
 * Makes a folder and keeps it open from its first moment, and answers questions about handles,
 * paths and the process token. CreateHeldFolder turns the path into a full one, NtPathOf gives it
 * the kernel's form, and NtCreate makes and opens it with the optional security descriptor. The
 * remaining functions stand alone and share no state. Where the system gives no answer, each falls
 * back to a fixed result: an empty text, the path as given, default facts or a plain true.
 */
#include "win/HeldFolder.h"

#include <winternl.h>

#include <sddl.h>

#include <vector>

#include "win/Ntdll.h"
#include "win/Utf.h"

namespace win {

namespace {

// A text shorter than the prefix compares unequal, so no length check is needed before the call.
bool StartsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// A security descriptor made from SDDL, freed with LocalFree.
class SecurityDescriptor {
public:
    SecurityDescriptor() = default;
    ~SecurityDescriptor()
    {
        if (m_sd != nullptr)
            ::LocalFree(m_sd);
    }
    SecurityDescriptor(const SecurityDescriptor&) = delete;
    SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;
    bool From(const std::string& sddl)
    {
        return ::ConvertStringSecurityDescriptorToSecurityDescriptorW(ToWide(sddl).c_str(), SDDL_REVISION_1, &m_sd,
                                                                      nullptr) != FALSE;
    }
    PSECURITY_DESCRIPTOR Get() const { return m_sd; }

private:
    PSECURITY_DESCRIPTOR m_sd = nullptr;
};

} // namespace

std::wstring NtPathOf(const std::wstring& fullPath)
{
    if (StartsWith(fullPath, L"\\\\?\\") || StartsWith(fullPath, L"\\\\.\\"))
        return L"\\??\\" + fullPath.substr(4);
    if (fullPath.size() >= 3 && IsSeparator(fullPath[0]) && IsSeparator(fullPath[1]) && !IsSeparator(fullPath[2]))
        return L"\\??\\UNC\\" + fullPath.substr(2);
    // The separator after the colon is required: "C:x" depends on the drive's current directory,
    // so it falls through to the empty result.
    if (fullPath.size() >= 3 && fullPath[1] == L':' && IsSeparator(fullPath[2]) &&
        ((fullPath[0] >= L'A' && fullPath[0] <= L'Z') || (fullPath[0] >= L'a' && fullPath[0] <= L'z')))
        return L"\\??\\" + fullPath;
    return std::wstring();
}

unsigned long CreateHeldFolder(const std::string& path, const std::string& sddl, Handle& held)
{
    held.Close();
    // The kernel does not resolve "." and ".." or forward slashes: the full
    // path first.
    std::wstring ntPath = NtPathOf(ToWide(FullPathName(path)));
    if (ntPath.empty())
        return ERROR_BAD_PATHNAME;
    for (wchar_t& c : ntPath) {
        if (c == L'/')
            c = L'\\';
    }

    // Must outlive the NtCreate call, which only borrows the pointer. With an empty SDDL it stays
    // null, and the folder gets default security.
    SecurityDescriptor security;
    if (!sddl.empty() && !security.From(sddl))
        return ::GetLastError();

    HANDLE folder = nullptr;
    const unsigned long error = NtCreate(
        nullptr, ntPath, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
        FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_CREATE,
        FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT, security.Get(), folder);
    if (error != ERROR_SUCCESS)
        return error;
    held = Handle(folder);
    return ERROR_SUCCESS;
}

std::string FinalPathOf(HANDLE handle)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::string();
        // On success the length leaves out the terminator, so it is below the buffer size;
        // otherwise it tells the size needed. With 260 characters of room and a path of 300, the
        // first call returns 301, the buffer grows to 302 and the second returns 300. It loops
        // because the path may grow between calls.
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            // The longer prefix goes first, since it also matches the shorter one.
            // "\\?\UNC\server\share\x" drops eight characters and gets "\\" back; dropping four
            // would leave "UNC\server\share\x".
            if (StartsWith(path, L"\\\\?\\UNC\\"))
                path = L"\\\\" + path.substr(8);
            else if (StartsWith(path, L"\\\\?\\"))
                path = path.substr(4);
            return ToUtf8(path);
        }
        buffer.resize(length + 1);
    }
}

bool SamePath(const std::string& a, const std::string& b)
{
    // Only the spelling is compared: "C:\x" and "C:\x\" differ, and so do the short and long names
    // of one folder.
    return ::CompareStringOrdinal(ToWide(a).c_str(), -1, ToWide(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::string LongPathName(const std::string& path)
{
    const std::wstring wide = ToWide(path);
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetLongPathNameW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return path;
        if (length < buffer.size())
            return ToUtf8(std::wstring_view(buffer.data(), length));
        buffer.resize(length + 1);
    }
}

bool VolumeKeepsSecurity(HANDLE handle)
{
    DWORD flags = 0;
    if (!::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
        return true;
    return (flags & FILE_PERSISTENT_ACLS) != 0;
}

TokenFacts CurrentTokenFacts()
{
    TokenFacts facts;
    Handle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Receive()))
        return facts;

    // Windows Vista and later, which the program asks for, answer this.
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (::GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size))
        facts.elevated = elevation.TokenIsElevated != 0;

    ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    // The call above passes no buffer and is expected to fail; it is made for the byte count it
    // stores in size.
    if (size == 0)
        return facts;
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return facts;
    // The SID pointer in this structure points into the same buffer, so the buffer has to live
    // until the text is made.
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    wchar_t* text = nullptr;
    if (::ConvertSidToStringSidW(user->User.Sid, &text)) {
        facts.userSid = ToUtf8(text);
        ::LocalFree(text);
    }
    return facts;
}

Handle OpenNoFollow(const std::string& path, DWORD access, DWORD share)
{
    return Handle(::CreateFileW(ToWide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool IsReparsePoint(HANDLE handle)
{
    // The attributes are those of whatever the handle reached. A link shows here only if it was
    // opened itself, as OpenNoFollow does; a handle that followed it shows the target's
    // attributes.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info))
        return true; // what cannot be told is not trusted
    return (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace win
