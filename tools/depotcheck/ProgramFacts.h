// What a depot's program files say of themselves, read from their bytes: the
// machine a Windows program is built for, and whether a runtime package's
// trailer closes it. Portable, so that the native tests and a fuzzer read the
// same code; the bytes are untrusted and every offset is checked before it is
// read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace depotcheck {

inline constexpr std::uint16_t kMachineI386 = 0x014c;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;

// Reads exactly `length` bytes at `offset`; false when it cannot.
using ReadAt = std::function<bool(std::uint64_t offset, unsigned char* buffer, std::size_t length)>;

struct ProgramFacts {
    bool readFailed = false;    // a read within the file's size failed
    bool program = false;       // "MZ", and "PE\0\0" where the DOS header points
    std::uint16_t machine = 0;  // the COFF header's machine, when a program
    bool signedProgram = false; // a certificate table closes the file
    bool trailer = false;       // a runtime package's trailer closes the payload
    std::uint32_t version = 0;  // the trailer's format version, when there is one
};

// A package's trailer ends the file or, in a signed program, the bytes before
// its certificate table (up to 7 zero bytes of padding between). It ends with
// the package magic, the format version right before it.
ProgramFacts ReadProgramFacts(std::uint64_t fileSize, const ReadAt& read);

// "i686", "x86_64", or the number in hex ("0x01c4") for any other machine.
std::string MachineName(std::uint16_t machine);

} // namespace depotcheck
