#include "MakeFolders.h"

namespace runtimestub {

namespace {

bool IsFolder(const wchar_t* path)
{
    const DWORD attributes = ::GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

bool MakeFolders(wchar_t* path, std::size_t from, std::size_t length, DWORD& error)
{
    for (std::size_t i = from; i <= length; ++i) {
        if (i < length && path[i] != L'\\')
            continue;
        if (i == 0 || path[i - 1] == L'\\')
            continue;
        const wchar_t kept = path[i];
        path[i] = L'\0';
        bool ok = IsFolder(path);
        if (!ok) {
            ok = ::CreateDirectoryW(path, nullptr) != FALSE;
            error = ok ? 0 : ::GetLastError();
            if (!ok && error == ERROR_ALREADY_EXISTS)
                ok = IsFolder(path); // made meanwhile, or a file in the way
        }
        path[i] = kept;
        if (!ok)
            return false;
    }
    return true;
}

} // namespace runtimestub
