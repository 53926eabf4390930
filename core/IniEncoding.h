// How Windows' profile reader will take an INI file's bytes. A file that starts
// with the UTF-16 byte-order mark is read as UTF-16; any other file through the
// ANSI code page, byte by byte. So only ASCII, or UTF-16 with its mark, reads
// the same on every machine: other bytes above 127 become the code page's
// characters (UTF-8 "ā" reads as "Ä" and a stray byte), and a UTF-8 mark is
// not honoured either (the first section's name then starts with its bytes,
// although Wine's reader skips it).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

enum class IniEncoding {
    kAscii,     // no byte above 127: read as written everywhere
    kUtf16,     // starts with a UTF-16 byte-order mark (either order)
    kUtf8Mark,  // starts with the UTF-8 byte-order mark
    kHighBytes, // no mark, and bytes above 127: read through the code page
};

// Reads a file's bytes fed in pieces of any size; any split gives the result
// of feeding them whole.
class IniEncodingReader {
public:
    void Feed(const char* data, std::size_t length);
    void Feed(std::string_view bytes) { Feed(bytes.data(), bytes.size()); }
    IniEncoding Result() const;
    // True once more bytes cannot change the result.
    bool Done() const;

private:
    std::string m_start; // the first bytes, as many as a mark has
    bool m_highByte = false;
};

// The whole file at once.
IniEncoding ReadIniEncoding(std::string_view bytes);

} // namespace core
