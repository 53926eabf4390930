// The run's settings: what the driver's parse of the command line settled,
// handed down explicitly to whoever needs them (the dialog, the sequence, the
// copy engine). Nothing here changes once the parse is done.
#pragma once

#include <string>

struct RunSettings {
    // The command line less the options the parse consumed: the launcher's
    // arguments, and where "-<key> <value>" overrides are looked up.
    std::string cmdLine;
    std::string tempLocation; // where the staging folder is made; empty: none usable
    std::string dataLocation; // the default log's folder
    bool quiet = false;       // "-quiet": no dialog, no cancel
    bool wait = false;        // "-wait": wait for the launcher
    bool console = true;      // false with "-noconsole"
    bool cleanup = true;      // false with "-nocleanup"
};
