// A package file read through a Windows handle, at any offset, from several
// threads at once: the stub reads its own program file so, and the depot check
// the files it checks. A read that comes back short goes on where it stopped.
#pragma once

#include <windows.h>

#include "Locate.h"

namespace runtimepack {

class HandleSource : public Source {
public:
    explicit HandleSource(HANDLE file) : m_file(file) {}
    bool ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length) override;

private:
    HANDLE m_file;
};

} // namespace runtimepack
