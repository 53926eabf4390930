// The system temporary folder, where the staging folder goes when no other is given.
#include <windows.h>

#include "log/Logger.h"
#include "sys/EnvCalls.h"
#include "win/Utf.h"

namespace EnvCalls {

std::string GetTemp()
{
    std::string path = win::EnvironmentValue("TMP");
    if (path.empty())
        path = win::EnvironmentValue("TEMP");

    if (!win::MakeFolderWithParents(path)) {
        Logger::Warning("EnvCalls::GetTemp::invalid", path);
        return std::string();
    }
    const DWORD attributes = ::GetFileAttributesW(win::ToWide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Logger::Warning("EnvCalls::GetTemp::This is not a directory", path);
        return std::string();
    }
    // The tag names TMP even when the folder came from TEMP.
    Logger::Info("EnvCalls::GetTemp::TMP", path);
    return path;
}

} // namespace EnvCalls
