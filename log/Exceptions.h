// The one way an exception ends: caught once per thread (the driver, the
// dialog, the worker, the launch starter), written as an ERROR record, and
// turned into a failed run by the catcher.
#pragma once

// Inside a catch block: an ERROR record with the tag and what the exception in
// flight says ("std::bad_alloc" for memory that ran out). Never throws: when
// even the record cannot be made, it is left out, like any failure of the log.
void LogCurrentException(const char* tag) noexcept;
