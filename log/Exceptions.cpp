#include "log/Exceptions.h"

#include <exception>

#include "log/Logger.h"

void LogCurrentException(const char* tag) noexcept
{
    const char* what = "unknown exception";
    try {
        throw;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    try {
        Logger::Error(tag, what);
    } catch (...) {
        // No memory even for the record: nothing more can be told.
    }
}
