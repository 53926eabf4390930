// The program's folders and the two text operations on paths.
#include "sys/EnvCalls.h"

#include "core/PathText.h"

namespace EnvCalls {

std::string GetCurrentDir()
{
    char dir[MAX_PATH] = {};
    const DWORD length = ::GetCurrentDirectoryA(MAX_PATH, dir);
    // 0 is a failure; a value of MAX_PATH or more is the size the folder needs.
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    return std::string(dir, length);
}

std::string GetModuleDir()
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH - 1);
    const std::string file = path;
    const auto slash = file.rfind('\\');
    return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

std::string QuotePath(const std::string& path)
{
    return core::QuotePath(path);
}

std::string ToBackslashes(const std::string& text)
{
    return core::ToBackslashes(text);
}

} // namespace EnvCalls
