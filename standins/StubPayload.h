// The files that the runtime package stand-in unpacks. Tests include this header
// to check an unpacked runtime byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace stub {

struct PayloadFile {
    std::string path; // relative, with backslashes
    std::string content;
};

// A text file, a nested folder, an empty file and binary content holding every
// byte value (NUL, CR, LF and Ctrl-Z included), so that a text-mode copy or a
// copy cut short shows.
inline std::vector<PayloadFile> JrePayload()
{
    std::string binary;
    for (int i = 0; i < 70000; ++i)
        binary.push_back(static_cast<char>((i * 131 + i / 256) & 0xFF));
    return {
        {"release", "JAVA_VERSION=\"1.8.0-stub\"\r\nOS_ARCH=\"stub\"\r\n"},
        {"bin\\java.txt", "stand-in for the Java launcher\n"},
        {"lib\\rt.jar", binary},
        {"lib\\ext\\empty.dat", ""},
    };
}

// The unpacked size: the sum of the payload's file sizes.
inline std::int64_t JrePayloadSize()
{
    std::int64_t size = 0;
    for (const auto& file : JrePayload())
        size += static_cast<std::int64_t>(file.content.size());
    return size;
}

} // namespace stub
