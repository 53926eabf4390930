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
    // A name from the package, escaped as every tool of the kit shows names
    // (core::EscapeStyle::kName): control characters and bytes that are not
    // UTF-8 as \xHH, so that no name can start a line of its own.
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
