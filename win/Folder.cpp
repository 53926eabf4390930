#include "win/Folder.h"

#include <windows.h>

#include <vector>

#include "win/Utf.h"

namespace win {

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Whether the first `length` characters of the path name a folder that exists.
bool IsFolder(const std::wstring& path, std::size_t length)
{
    const DWORD attributes = ::GetFileAttributesW(path.substr(0, length).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A drive or share path ("C:\\x", "\\\\server\\share", "\\x"); anything else is
// taken relative to the current directory, which is never meant here.
bool IsAbsolute(const std::wstring& path)
{
    return (!path.empty() && IsSeparator(path[0])) || (path.size() >= 3 && path[1] == L':' && IsSeparator(path[2]));
}

bool Create(const std::wstring& path, std::size_t length)
{
    return ::CreateDirectoryW(path.substr(0, length).c_str(), nullptr) != FALSE;
}

} // namespace

unsigned long MakeFolderChain(const std::string& path)
{
    std::wstring wide = ToWide(path);
    if (!IsAbsolute(wide))
        return ERROR_BAD_PATHNAME;
    while (wide.size() > 1 && IsSeparator(wide.back()))
        wide.pop_back();

    // Up from the folder itself to the first ancestor that exists or is made,
    // then down again, making the missing ones in order. The common case, a
    // parent that is there, costs one call.
    std::vector<std::size_t> missing;
    std::size_t length = wide.size();
    for (;;) {
        if (Create(wide, length))
            break;
        const DWORD error = ::GetLastError();
        if (length == wide.size()) {
            if (error == ERROR_ALREADY_EXISTS || IsFolder(wide, length))
                return ERROR_SUCCESS; // a drive root answers with other codes
        } else if (IsFolder(wide, length)) {
            break; // a drive or share root answers with other codes than "exists"
        } else if (error == ERROR_ALREADY_EXISTS) {
            return ERROR_PATH_NOT_FOUND; // a file where a parent should be
        }
        if (error != ERROR_PATH_NOT_FOUND)
            return error;
        std::size_t parent = length;
        while (parent > 0 && !IsSeparator(wide[parent - 1]))
            --parent;
        while (parent > 0 && IsSeparator(wide[parent - 1]))
            --parent;
        if (parent == 0)
            return error;
        missing.push_back(length);
        length = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!Create(wide, *it)) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_ALREADY_EXISTS)
                return error;
        }
    }
    return ERROR_SUCCESS;
}

bool MakeFolderWithParents(const std::string& path)
{
    return MakeFolderChain(path) == ERROR_SUCCESS;
}

} // namespace win
