// The package file read through its handle: the stub reads its own program
// file, at any offset, from several decoding threads at once.
#pragma once

#include <windows.h>

#include "Locate.h"

namespace runtimestub {

class HandleSource : public runtimepack::Source {
public:
    explicit HandleSource(HANDLE file) : m_file(file) {}
    bool ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length) override;

private:
    HANDLE m_file;
};

} // namespace runtimestub
