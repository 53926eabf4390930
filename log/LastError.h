// A failed system call, recorded: the calling thread's last-error code is
// taken before anything else runs, written as "ERROR: <tag>=<code>", and handed
// back. The tags are plain C strings so that nothing (not even building a
// string) runs between the failed call and the capture.
#pragma once

#include <string>

#include <windows.h>

// Records the last-error code under the tag; returns the code.
DWORD LogLastError(const char* tag);

// The same, after a record of what failed ("ERROR: <whatTag>=<what>").
DWORD LogLastError(const char* tag, const char* whatTag, const std::string& what);

// Records the last-error code under the tag and gives `result`, for a caller
// that returns at once: `return FailWithLastError("X::CreatePipe", -1);`
template <typename Result> Result FailWithLastError(const char* tag, Result result)
{
    LogLastError(tag);
    return result;
}
