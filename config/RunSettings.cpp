#include "config/RunSettings.h"

#include "config/DataControl.h"
#include "log/Logger.h"
#include "sys/EnvCalls.h"

RunSettings SettleRunSettings(const core::ParsedOptions& parsed)
{
    if (parsed.noMessage)
        g_noMessage = 1;
    if (Logger::LogFile.empty())
        Logger::LogFile = parsed.appLogLoc;

    RunSettings settings;
    settings.tempLocation = parsed.tempLocation;
    if (settings.tempLocation.empty())
        settings.tempLocation = EnvCalls::GetTemp();

    // Whether the temp location could be made is the driver's concern, not the parse's.
    EnvCalls::MakeFolderWithParents(settings.tempLocation);

    settings.dataLocation = parsed.dataLocation;
    if (settings.dataLocation.empty())
        settings.dataLocation = EnvCalls::GetAppDataDir();
    if (Logger::LogFile.empty())
        Logger::LogFile = settings.dataLocation + "\\" + EnvCalls::GetLogFileName();

    // The first parse of a run settles the run's console and clean-up settings;
    // a later one reads a text from which those options are already gone.
    if (!g_runOptions.parsed) {
        g_runOptions = RunOptions{true, parsed.console ? 1 : 0, parsed.cleanup ? 1 : 0};
        settings.console = parsed.console;
        settings.cleanup = parsed.cleanup;
    } else {
        settings.console = parsed.console && g_runOptions.console;
        settings.cleanup = parsed.cleanup && g_runOptions.cleanup;
    }
    return settings;
}
