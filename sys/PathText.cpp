// The program's folders and the two text operations on paths.
#include "sys/EnvCalls.h"

#include "core/PathText.h"
#include "core/Utf8.h"
#include "win/Utf.h"

namespace EnvCalls {

std::string GetCurrentDir()
{
    // A folder beyond the path limit (in UTF-16 units, as Windows counts) is
    // no folder the run can name.
    std::string dir = win::CurrentDirectory();
    if (core::Utf16Length(dir) >= MAX_PATH)
        dir.clear();
    return dir;
}

std::string GetModuleDir()
{
    const std::string file = win::ModulePath();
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
