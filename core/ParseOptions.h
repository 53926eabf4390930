// The parse of the Bootstrap's command line, as a value: which of its options
// were given and with what values, and the text that remains for the launcher.
// Nothing here falls back to a default location, makes a folder or sets a
// process-wide value; that is the settling of the run's settings (config/).
#pragma once

#include <string>

namespace core {

struct ParsedOptions {
    // The command line less the options the parse cuts out; what the launcher gets.
    std::string remaining;

    bool wait = false;      // "-wait"
    bool console = true;    // false with "-noconsole"
    bool quiet = false;     // "-quiet"
    bool noMessage = false; // "-nomessage"
    bool cleanup = true;    // false with "-nocleanup"
    bool autorun = false;   // "-autorun"

    // The values as given; empty when the option is absent or has no value.
    std::string appLogLoc;    // "-applogloc", kept in the remaining text
    std::string jreHome;      // "-jrehome", cut
    std::string javaOptions;  // "-javaoptions", kept
    std::string tempLocation; // "-templocation", cut
    std::string cleanDir;     // "-cleandir", cut
    std::string dataLocation; // "-datalocation", kept
};

// Reads the options in this order, each from the text the earlier steps left:
// "-wait", "-console", "-noconsole", "-quiet", "-nomessage", "-applogloc",
// "-jrehome", "-javaoptions", "-templocation", "-nocleanup", "-cleandir",
// "-datalocation", "-autorun". Options match as whole names (FindOption), so a
// name inside a longer word or a quoted value is left alone; each is handled once,
// so a second occurrence stays in the remaining text.
ParsedOptions ParseOptions(std::string text);

} // namespace core
