// What a parse of the command line means for the run: the locations with their
// defaults, the process-wide log path and no-message flag, and the run's console
// and clean-up settings.
#pragma once

#include <string>

#include "core/ParseOptions.h"

struct RunSettings {
    std::string tempLocation; // the "-templocation" value, else the system temp folder (may be empty)
    std::string dataLocation; // the "-datalocation" value, else the application-data folder
    bool console = true;      // false when the run's command line held "-noconsole"
    bool cleanup = true;      // false when the run's command line held "-nocleanup"
};

// Applies a parse to the process, in this order: "-nomessage" sets g_noMessage;
// while Logger::LogFile is empty, it takes the "-applogloc" value; no temp
// location falls back to EnvCalls::GetTemp (whose records reach the log only when
// "-applogloc" set the path just before); the temp location is made with its
// parents (the outcome is the driver's concern); no data location falls back to
// the application-data folder; a still empty Logger::LogFile becomes the data
// location, a backslash and the default log file name. The first call of a run
// settles the run's console and clean-up settings; a later one, for a text from
// which those options were cut, answers with the run's.
RunSettings SettleRunSettings(const core::ParsedOptions& parsed);
