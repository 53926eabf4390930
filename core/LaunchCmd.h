// The launcher's command line, composed from the launch key, the Bootstrap's
// remaining arguments and the options it appends for the launcher.
#pragma once

#include <string>

namespace core {

struct LaunchCmdParts {
    std::string setupLoc;        // the staging directory
    std::string startupLocation; // the Bootstrap's own folder
    std::string launchValue;     // the "launch" key: the launcher, relative to the staging directory
    std::string remaining;       // the command line less the options the Bootstrap consumed
    bool console = true;         // false: the launcher gets "-noconsole"
    bool cleanup = true;         // false: "-nocleanup" instead of "-cleandir <staging directory>"
};

// "<setupLoc>\<launch>" <remaining>[ -noconsole] (-cleandir <setupLoc> | -nocleanup)
// -templocation <setupLoc> -startuplocation <startupLocation>
//
// Slashes become backslashes in the launcher's path and the passed-on
// arguments only, written so that the launcher's C runtime reads the passed-on
// arguments as before (backslashes that come to stand before a quote are
// doubled), and a quoted part the passed-on text leaves open is closed: whatever
// the passed-on text holds, the launcher's arguments end with the Bootstrap's
// own options. The appended folders are quoted (a bare drive gets its root
// backslash instead), a trailing backslash doubled inside the quotes.
std::string ComposeLaunchCmd(const LaunchCmdParts& parts);

// The launcher the command starts: the staging folder, a backslash and the
// launch value, slashes made backslashes.
std::string LauncherPath(const std::string& setupLoc, const std::string& launchValue);

// The appended folder as the launcher receives it in its argv: the folder, or
// for a bare drive D: the root D:\.
std::string LaunchFolderArgument(const std::string& folder);

} // namespace core
