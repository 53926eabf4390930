/*
 * Both overloads save the thread's error code first, because logging may overwrite it.
 */
#include "log/LastError.h"

#include "log/Logger.h"

DWORD LogLastError(const char* tag)
{
    const DWORD error = ::GetLastError();
    Logger::Error(tag, static_cast<int>(error));
    return error;
}

DWORD LogLastError(const char* tag, const char* whatTag, const std::string& what)
{
    const DWORD error = ::GetLastError();
    Logger::Error(whatTag, what);
    // A code above 0x7FFFFFFF turns negative here.
    Logger::Error(tag, static_cast<int>(error));
    return error;
}
