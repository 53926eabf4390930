// The run's settings: what the driver's parse of the command line settled,
// handed down explicitly to whoever needs them (the dialog, the sequence, the
// copy engine). Nothing here changes once the parse is done.
#pragma once

#include <string>

#include "core/ParseOptions.h"

struct RunSettings {
    // The command line less the options the parse consumed: the launcher's
    // arguments, and where "-<key> <value>" overrides are looked up.
    std::string cmdLine;
    std::string tempLocation; // the "-templocation" value, else the system temp folder (may be empty)
    std::string dataLocation; // the "-datalocation" value, else the application-data folder
    bool quiet = false;       // "-quiet": no dialog, no cancel
    bool wait = false;        // "-wait": wait for the launcher
    bool console = true;      // false when the run's command line held "-noconsole"
    bool cleanup = true;      // false when the run's command line held "-nocleanup"
    bool autorun = false;     // "-autorun"
};

// Applies a parse to the process, in this order: "-nomessage" sets g_noMessage;
// while Logger::LogFile is empty, it takes the "-applogloc" value; no temp
// location falls back to EnvCalls::GetTemp (whose records reach the log only when
// "-applogloc" set the path just before); the temp location is made with its
// parents (the outcome is the driver's concern); no data location falls back to
// the application-data folder; a still empty Logger::LogFile becomes the data
// location, a backslash and the default log file name. The driver calls it once
// per run, for the whole argument text; this is the one place that sets the log
// path and the no-message switch for a run.
RunSettings SettleRunSettings(const core::ParsedOptions& parsed);
