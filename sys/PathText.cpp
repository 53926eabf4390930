// The program's folders and the two text operations on paths.
#include "sys/EnvCalls.h"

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
    // A bare drive gets its root backslash instead of quotes: D: becomes D:\.
    if (path.size() == 2 && path[1] == ':')
        return path + "\\";
    return "\"" + path + "\"";
}

std::string ToBackslashes(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        if (c == '/')
            c = '\\';
    return result;
}

} // namespace EnvCalls
