// What the package readers of every version share: the package file
// (Source), the program in front of the payload (ReadProgramHeader), where the
// payload lies (LocateLayout), and where the unpacked files go (Target). The
// one reader of a package's program header: the stub, the packer and the
// depot check all ask it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Format.h"

namespace runtimepack {

class Source {
public:
    virtual ~Source() = default;
    // Reads exactly length bytes at offset; false when it cannot.
    virtual bool ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length) = 0;
};

inline constexpr std::uint16_t kMachineI386 = 0x014c;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;

// What a file's program headers say of it.
struct ProgramHeader {
    bool program = false;               // "MZ", and "PE\0\0" where the DOS header points
    std::uint16_t machine = 0;          // the COFF header's machine, when a program
    std::uint64_t certificateTable = 0; // where a certificate table that closes the file begins; 0 when none
};

// Reads the headers of a Windows program in a file of fileSize bytes. The
// headers are untrusted: every offset is checked against fileSize before it
// is read, and headers that make no sense count as no program (or an
// unsigned one). ReadFailed only when a read within the file fails.
Fault ReadProgramHeader(Source& source, std::uint64_t fileSize, ProgramHeader& header);

// "i686", "x86_64", or the number in hex ("0x01c4") for any other machine.
const char* MachineName(std::uint16_t machine, char (&hex)[7]);

// Finds the package in a file of fileSize bytes: its trailer at the end of
// the file or, when the file is a signed Windows program whose certificate
// table closes the file, right before that table or up to 7 zero bytes of
// padding before it. The program's headers are untrusted: every offset is
// checked against fileSize before it is read, and headers that make no sense
// count as unsigned.
Fault LocateLayout(Source& source, std::uint64_t fileSize, Layout& layout);

class Target {
public:
    virtual ~Target() = default;
    // The folder with its missing parents; an existing folder is fine.
    virtual bool MakeFolder(std::string_view path) = 0;
    // Creates (or replaces) the file, making its missing parent folders.
    virtual bool BeginFile(std::string_view path) = 0;
    virtual bool Write(const unsigned char* data, std::size_t length) = 0;
    // Closes the file; false when the close reports a failure.
    virtual bool EndFile() = 0;
    // Closes and removes a file that cannot be finished whole.
    virtual void AbandonFile() = 0;
};

// Takes every entry and writes nothing: for checking a package whole.
class NullTarget : public Target {
public:
    bool MakeFolder(std::string_view) override { return true; }
    bool BeginFile(std::string_view) override { return true; }
    bool Write(const unsigned char*, std::size_t) override { return true; }
    bool EndFile() override { return true; }
    void AbandonFile() override {}
};

struct UnpackResult {
    Fault fault = Fault::None;
    std::string_view path; // the entry it stopped at, when there is one
    IndexSummary summary;
};

} // namespace runtimepack
