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

bool Create(const std::wstring& path, std::size_t length)
{
    return ::CreateDirectoryW(path.substr(0, length).c_str(), nullptr) != FALSE;
}

} // namespace

unsigned long MakeFolderChain(const std::string& path)
{
    std::wstring wide = ToWide(path);
    while (!wide.empty() && IsSeparator(wide.back()))
        wide.pop_back();
    if (wide.empty())
        return ERROR_PATH_NOT_FOUND;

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
            if (error == ERROR_ALREADY_EXISTS)
                return ERROR_SUCCESS;
        } else if (IsFolder(wide, length)) {
            break; // a drive or share root answers with other codes than "exists"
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
