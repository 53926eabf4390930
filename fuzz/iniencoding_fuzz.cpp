// An INI file's bytes as the profile reader will take them, fed in pieces: any
// split gives the result of feeding the bytes whole; once the reader says it
// is done, more bytes change nothing; and the result agrees with a plain
// reading of the first bytes and the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/IniEncoding.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

core::IniEncoding Plain(std::string_view bytes)
{
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
        return core::IniEncoding::kUtf16;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return core::IniEncoding::kUtf8Mark;
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) > 127)
            return core::IniEncoding::kHighBytes;
    return core::IniEncoding::kAscii;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the size of the pieces.
    const std::size_t piece = data[0] % 7 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const core::IniEncoding whole = core::ReadIniEncoding(bytes);
    Check(whole == Plain(bytes));

    core::IniEncodingReader reader;
    bool done = false;
    core::IniEncoding atDone = core::IniEncoding::kAscii;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        reader.Feed(bytes.substr(at, piece));
        if (reader.Done() && !done) {
            done = true;
            atDone = reader.Result();
        }
    }
    Check(reader.Result() == whole);
    Check(!done || atDone == whole);
    return 0;
}
