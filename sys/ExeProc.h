// Child processes: run and wait, start without waiting, and the runtime
// package's size query read through a pipe.
#pragma once

#include <cstdint>
#include <string>

namespace ExeProc {

// The child's exit code; -1 when it cannot be created or waited for.
int ExeandWait(const std::string& cmdLine);

// Starts the child from a short-lived thread and returns once that thread has
// ended: 0, or -1 when waiting for it failed. Ends the process with -1 when the
// thread cannot be created.
int execute(const std::string& cmdLine);

// The size that the package prints after "size="; -1 when the pipe or the child
// cannot be created; 0 when the reply holds no size.
std::int64_t JreSize(const std::string& cmdLine);

} // namespace ExeProc
