// Resets the process-wide state that a run's first parse settles, so that each
// test starts as a fresh run would.
#pragma once

#include <string>

#include "config/DataControl.h"
#include "log/Logger.h"
#include "log/MessageDisplay.h"

inline void ResetRunState(const std::string& logFile = "")
{
    Logger::LogFile = logFile;
    Logger::ReleaseFolder();
    g_noMessage = 0;
}
