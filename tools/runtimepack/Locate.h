// What the package readers of every version share: the package file
// (Source), where its payload lies in it (LocateLayout), and where the
// unpacked files go (Target).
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
