// The log's folder, made and opened once and held for the run: every record
// makes or appends the log file through this handle, so the folder cannot be
// swapped for a link or junction between records. An elevated run goes down
// to it one level at a time from the drive or share root, each level opened
// through the one above it and checked before anything is made inside it.
#pragma once

#include <string>

#include "win/Handle.h"

namespace Logger {

// Whether the run is elevated (an administrator's full token); tests put one
// here that says what they need.
using ElevationQuery = bool (*)();
extern ElevationQuery g_runIsElevated;

class LogFolder {
public:
    // Opens the folder (a full path) and holds it, making its missing levels
    // first when `make` is set. Elevated, no level is followed that
    // core::MayFollowLevel refuses; not elevated, every level is followed, as
    // the user's own program may. ERROR_SUCCESS, or the error of the level at
    // fault (ERROR_REPARSE_POINT_ENCOUNTERED for a link the run may not
    // follow); nothing is held then.
    unsigned long Hold(const std::string& folder, bool make);

    // Whether this folder (as given to Hold) is the one held.
    bool Holds(const std::string& folder) const;
    HANDLE Get() const { return m_held.Get(); }
    void Release();

private:
    win::Handle m_held;
    std::string m_folder;
};

} // namespace Logger
