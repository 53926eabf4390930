// One line of the stub's output, built in a fixed buffer: what does not fit
// is cut. Reasons go to standard error, answers to standard output.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace runtimestub {

class Line {
public:
    Line& Add(std::string_view text);
    // A name from the package: control characters shown as '?'.
    Line& AddName(std::string_view name);
    Line& Add(std::uint64_t number);
    void WriteTo(DWORD stream);

private:
    char m_text[2048];
    std::size_t m_length = 0;
};

// A line that starts "runtime package: ", for a reason on standard error.
Line Problem();

} // namespace runtimestub
