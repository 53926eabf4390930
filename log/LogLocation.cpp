// Where the log lives and how its time texts look.
#include "log/LogLocation.h"

#include <cstdlib>
#include <ctime>

#include <windows.h>

#include "core/LogFormat.h"
#include "log/Logger.h"

namespace EnvCalls {

namespace {

bool LocalNow(std::tm& out)
{
    const std::time_t now = std::time(nullptr);
    return localtime_s(&out, &now) == 0;
}

} // namespace

std::string AppDataDirFor(const std::string& userProfile, double majorVersion)
{
    const char* layout = majorVersion >= 6 ? "\\AppData\\Local\\" : "\\Local Settings\\Application Data\\";
    return userProfile + layout + "Vorn\\VornTeldar";
}

std::string GetAppDataDir()
{
    const char* profile = std::getenv("USERPROFILE");
    return AppDataDirFor(profile != nullptr ? profile : "", GetWinVerNum(1));
}

std::string GetAppName()
{
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name = path;
    const auto slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string GetLogFileName()
{
    return GetAppName() + "_" + GetTimeStamp() + ".log";
}

std::string GetTimeStamp()
{
    std::tm t{};
    if (!LocalNow(t))
        return std::string();
    return core::FormatTimeStamp(t);
}

std::string GetTimeText()
{
    std::tm t{};
    if (!LocalNow(t))
        return std::string();
    return core::FormatTimeText(t);
}

double GetWinVerNum(int selector)
{
    OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    bool extended = ::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info)) != FALSE;
    if (!extended) {
        info = OSVERSIONINFOEXA{};
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) {
            Logger::Info("EnvCalls::GetWinVerNum", std::string("GetVersionEx NULL"));
            return 0;
        }
    }
    switch (selector) {
    case 2:
        return info.dwMinorVersion;
    case 3:
        return extended ? info.wServicePackMajor : 0;
    case 4:
        return extended ? info.wServicePackMinor : 0;
    default:
        return info.dwMajorVersion;
    }
}

} // namespace EnvCalls
