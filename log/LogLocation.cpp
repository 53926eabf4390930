// Where the log lives and how its time texts look.
#include "log/LogLocation.h"

#include <ctime>

#include <windows.h>

#include "core/LogFormat.h"
#include "log/Logger.h"
#include "log/MessageDisplay.h"
#include "res/resource.h"
#include "win/Utf.h"

namespace EnvCalls {

namespace {

// False when the C runtime cannot convert the clock's time; GetTimeStamp and GetTimeText then
// return an empty text.
bool LocalNow(std::tm& out)
{
    const std::time_t now = std::time(nullptr);
    return localtime_s(&out, &now) == 0;
}

} // namespace

std::string AppDataDirFor(const std::string& userProfile, double majorVersion)
{
    const char* layout = majorVersion >= 6 ? "\\AppData\\Local\\" : "\\Local Settings\\Application Data\\";
    // The folder is a string resource, so that a depot's branding can name its
    // own; setupbrand takes only a relative path of plain names.
    return userProfile + layout + LoadStringText(IDS_LOG_FOLDER);
}

std::string GetAppDataDir()
{
    return AppDataDirFor(win::EnvironmentValue("USERPROFILE"), GetWinVerNum(1));
}

std::string GetAppName()
{
    std::string name = win::ModulePath();
    const auto slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    // The folder is gone by now, so a dot in a folder name cannot be taken for the extension:
    // C:\a.b\setup leaves setup, and setup.1.exe leaves setup.1.
    const auto dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

std::string GetLogFileName()
{
    // The time is read anew on each call, so calls in different seconds give different names; a
    // caller that needs one name must keep the first result.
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
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    bool extended = ::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info)) != FALSE;
    if (!extended) {
        // The larger structure was refused. The retry starts from a cleared one and gives the
        // smaller size, which covers just the leading fields both layouts share, so the
        // service-pack selectors answer 0 below.
        info = OSVERSIONINFOEXW{};
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) {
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
