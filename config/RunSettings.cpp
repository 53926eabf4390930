/*
 * Turns a parsed command line into a run's settings, fills empty locations with defaults, and also
 * sets the process-wide message switch and log path, so a call changes more than it returns.
 */
#include "config/RunSettings.h"

#include "log/Logger.h"
#include "log/MessageDisplay.h"
#include "sys/EnvCalls.h"

RunSettings SettleRunSettings(const core::ParsedOptions& parsed)
{
    // Only switches on: a parse without the option leaves an earlier setting alone.
    if (parsed.noMessage)
        g_noMessage = 1;
    if (Logger::LogFile.empty())
        Logger::LogFile = parsed.appLogLoc;

    RunSettings settings;
    settings.cmdLine = parsed.remaining;
    settings.quiet = parsed.quiet;
    settings.wait = parsed.wait;
    settings.console = parsed.console;
    settings.cleanup = parsed.cleanup;
    settings.autorun = parsed.autorun;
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
    return settings;
}
