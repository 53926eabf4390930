// A command line that asks for the list of options rather than for a run.
#pragma once

#include <string>

namespace core {

// True when the argument text's words are only "/?", "-?" or "-help" (any
// case), at least one of them, with at most "-nomessage", "-quiet" and
// "-applogloc <file>" beside them, each once. The words are read as the
// option parse reads them, so that "-applogloc" takes the same value there.
// Any other word, a second "-quiet" included, makes it a run as usual.
bool IsHelpRequest(std::string text);

} // namespace core
