// The launcher's command line, composed from the launch key, the Bootstrap's
// remaining arguments and the options it appends for the launcher.
#pragma once

#include <string>

struct LaunchCmdParts {
    std::string setupLoc;         // the staging directory
    std::string startupLocation;  // the Bootstrap's own folder
    std::string launchValue;      // the "launch" key: the launcher, relative to the staging directory
    std::string remaining;        // the command line less the options the Bootstrap consumed
    bool console = true;          // false: the launcher gets "-noconsole"
    bool cleanup = true;          // false: "-nocleanup" instead of "-cleandir <staging directory>"
};

// "<setupLoc>\<launch>" <remaining>[ -noconsole] (-cleandir <setupLoc> | -nocleanup)
// -templocation <setupLoc> -startuplocation <startupLocation>
// Slashes become backslashes in the launcher's path and the passed-on arguments
// only; the appended folders are quoted (a bare drive gets its root backslash).
std::string ComposeLaunchCmd(const LaunchCmdParts& parts);

// The launcher the command starts: the staging folder, a backslash and the
// launch value, slashes made backslashes.
std::string LauncherPath(const std::string& setupLoc, const std::string& launchValue);
