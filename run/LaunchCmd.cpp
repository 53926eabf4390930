/*
 * Builds the launcher's command line as one string: the quoted program path, the remaining
 * arguments, then the options, each led by a blank.
 */
#include "run/LaunchCmd.h"

#include "config/Constants.h"
#include "sys/EnvCalls.h"

std::string LauncherPath(const std::string& setupLoc, const std::string& launchValue)
{
    return EnvCalls::ToBackslashes(setupLoc + "\\" + launchValue);
}

std::string ComposeLaunchCmd(const LaunchCmdParts& parts)
{
    std::string cmd =
        "\"" + LauncherPath(parts.setupLoc, parts.launchValue) + "\" " + EnvCalls::ToBackslashes(parts.remaining);
    if (!parts.console)
        cmd += std::string(" ") + Option::kNoConsole;
    // One of the two cleanup options is always present. The cleaning one names the same folder
    // that the temp location option passes below.
    if (parts.cleanup)
        cmd += std::string(" ") + Option::kCleanDir + " " + EnvCalls::QuotePath(parts.setupLoc);
    else
        cmd += std::string(" ") + Option::kNoCleanup;
    cmd += std::string(" ") + Option::kTempLocation + " " + EnvCalls::QuotePath(parts.setupLoc);
    cmd += std::string(" ") + Option::kStartupLocation + " " + EnvCalls::QuotePath(parts.startupLocation);
    return cmd;
}
