#include "FullTarget.h"

#include <windows.h>

#include <string_view>

#include "Owners.h"

namespace runtimestub {

FullPath FullTarget(std::string_view folder, wchar_t* out)
{
    FullPath result;
    HeapBuffer given((folder.size() + 1) * sizeof(wchar_t));
    HeapBuffer full(kPathChars * sizeof(wchar_t));
    if (!given || !full || folder.size() >= kPathChars)
        return result;
    // The request is UTF-8 of the wide command line (main): back to UTF-16 exactly.
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, folder.data(), static_cast<int>(folder.size()),
                                        given.Wide(), static_cast<int>(folder.size()));
    if (n <= 0)
        return result;
    given.Wide()[n] = L'\0';
    const DWORD length = ::GetFullPathNameW(given.Wide(), kPathChars, full.Wide(), nullptr);
    if (length == 0 || length >= kPathChars - 8)
        return result;
    std::wstring_view path(full.Wide(), length);
    while (path.size() > 1 && path.back() == L'\\')
        path.remove_suffix(1);

    std::wstring_view prefix = L"\\\\?\\";
    if (path.size() >= 4 && path[0] == L'\\' && path[1] == L'\\' && (path[2] == L'?' || path[2] == L'.') &&
        path[3] == L'\\') {
        prefix = L""; // already a device path
    } else if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        prefix = L"\\\\?\\UNC"; // \\server\share: the prefix takes the first backslash's place
        path.remove_prefix(1);
    }
    std::size_t at = 0;
    for (const wchar_t c : prefix)
        out[at++] = c;
    for (const wchar_t c : path)
        out[at++] = c;
    out[at] = L'\0';
    result.length = at;
    // Below a drive (\\?\C:\) or a share (\\?\UNC\server\share\): count the
    // separators that belong to the root.
    const bool unc = at >= 8 && std::wstring_view(out, 8) == L"\\\\?\\UNC\\";
    std::size_t separators = unc ? 6 : 4;
    for (std::size_t i = 0; i < at; ++i)
        if (out[i] == L'\\' && --separators == 0) {
            result.rootEnd = i + 1;
            break;
        }
    if (result.rootEnd == 0)
        result.rootEnd = at; // the root itself
    return result;
}

} // namespace runtimestub
