#include "win/SystemLibrary.h"

#include "win/Utf.h"

namespace win {

std::string SystemDirectoryWith(GetSystemDirectoryFn getSystemDirectory, DWORD& error)
{
    // Asked with no room, the call gives the size it needs, terminator included.
    const UINT needed = getSystemDirectory(nullptr, 0);
    if (needed == 0) {
        error = ::GetLastError();
        return std::string();
    }
    std::wstring directory(needed, L'\0');
    const UINT length = getSystemDirectory(directory.data(), needed);
    if (length == 0 || length >= needed) {
        error = length == 0 ? ::GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        return std::string();
    }
    directory.resize(length);
    return ToUtf8(directory);
}

HMODULE LoadSystemLibraryWith(const char* name, LoadLibraryExFn loadLibraryEx, GetSystemDirectoryFn getSystemDirectory,
                              DWORD& error)
{
    HMODULE module = loadLibraryEx(ToWide(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module != nullptr)
        return module;
    error = ::GetLastError();
    // Windows Vista and 7 without the update that brought the search flags
    // refuse the flag as an invalid parameter. There the DLL is named by its
    // full path in the system folder; the altered search path makes the DLL's
    // own imports resolve from that folder too, not from ours.
    if (error != ERROR_INVALID_PARAMETER)
        return nullptr;
    std::string path = SystemDirectoryWith(getSystemDirectory, error);
    if (path.empty())
        return nullptr;
    if (path.back() != '\\')
        path += '\\';
    path += name;
    module = loadLibraryEx(ToWide(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr)
        error = ::GetLastError();
    return module;
}

} // namespace win
