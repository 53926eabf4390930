#include "win/Utf.h"

#include <windows.h>

#include <climits>

namespace win {

namespace {

// The longest text the system hands out: a path or a variable of 32,767
// characters and its terminating zero.
constexpr DWORD kLongestAnswer = 32768;

// Asks `query(buffer, size)` with a buffer that grows until the whole answer
// fits. The query returns the length it wrote, or the size it needs (zero
// terminator included) when the buffer was too small, or 0 on failure.
template <typename Query> std::string ReadWhole(Query query)
{
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = query(buffer.data(), size);
        if (length == 0)
            return std::string();
        if (length < size)
            return ToUtf8(std::wstring_view(buffer.data(), length));
        if (size >= kLongestAnswer)
            return std::string();
        buffer.assign(length > size * 2 ? length : size * 2, L'\0');
    }
}

} // namespace

std::wstring ToWide(std::string_view text)
{
    if (text.empty() || text.size() > INT_MAX)
        return std::wstring();
    const int count = static_cast<int>(text.size());
    const int needed = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), count, nullptr, 0);
    if (needed <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), count, wide.data(), needed);
    return wide;
}

std::string ToUtf8(std::wstring_view text)
{
    if (text.empty() || text.size() > INT_MAX)
        return std::string();
    const int count = static_cast<int>(text.size());
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), count, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::string();
    std::string narrow(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), count, narrow.data(), needed, nullptr, nullptr);
    return narrow;
}

std::string ModulePath()
{
    // A path that does not fit is cut and answered with the buffer's full size,
    // unterminated on older systems: the size is the only sign, so it grows.
    return ReadWhole([](wchar_t* buffer, DWORD size) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer, size);
        return length >= size ? size * 2 : length;
    });
}

std::string EnvironmentValue(const char* name)
{
    const std::wstring wideName = ToWide(name);
    return ReadWhole(
        [&](wchar_t* buffer, DWORD size) { return ::GetEnvironmentVariableW(wideName.c_str(), buffer, size); });
}

std::string FullPathName(const std::string& path)
{
    const std::wstring widePath = ToWide(path);
    return ReadWhole(
        [&](wchar_t* buffer, DWORD size) { return ::GetFullPathNameW(widePath.c_str(), size, buffer, nullptr); });
}

std::string CurrentDirectory()
{
    return ReadWhole([](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
}

} // namespace win
