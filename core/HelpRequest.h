// A command line that asks for the list of options rather than for a run.
#pragma once

#include <string_view>

namespace core {

// True when the argument text's words are only "/?", "-?" or "-help" (any
// case), at least one of them, with at most "-nomessage", "-quiet" and
// "-applogloc <file>" beside them, each once; the file is read as the option
// parse reads a value (quoted, or up to the next blank). Any other word, a
// second "-quiet" included, makes it a run as usual.
bool IsHelpRequest(std::string_view text);

} // namespace core
