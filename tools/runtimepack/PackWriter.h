// Writing a runtime package's payload (data, index, trailer) after the stub.
// The packer's side: the bytes it writes are its own, so this part uses the
// full C++ library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "Format.h"

namespace runtimepack {

struct IndexEntry {
    std::uint8_t kind = kKindFile;
    std::string path;
    std::uint64_t size = 0; // files only
    std::uint32_t crc = 0;  // files only
};

// The index bytes exactly as listed, with no check: the packer checks its
// paths before; tests use it to make packages that lie.
std::string EncodeIndex(const std::vector<IndexEntry>& entries);
// The trailer for a data stream and an index.
std::string TrailerFor(std::uint64_t dataLength, const std::string& index);

// Receives the payload's bytes in order; false stops the writer.
using ByteSink = std::function<bool(const unsigned char* data, std::size_t length)>;

class PayloadWriter {
public:
    // level 9 packs as small as zlib can; lower levels are for quick tests.
    explicit PayloadWriter(ByteSink sink, int level = 9);
    ~PayloadWriter();
    PayloadWriter(const PayloadWriter&) = delete;
    PayloadWriter& operator=(const PayloadWriter&) = delete;

    void AddFolder(const std::string& path);
    void BeginFile(const std::string& path);
    bool AddData(const unsigned char* data, std::size_t length);
    void EndFile();
    // Ends the data stream, then writes the index and the trailer.
    bool Finish();

    bool Failed() const { return m_failed; }
    std::uint64_t TotalSize() const { return m_totalSize; }
    std::uint64_t Written() const { return m_written; }
    const std::vector<IndexEntry>& Entries() const { return m_entries; }

private:
    bool Deflate(const unsigned char* data, std::size_t length, int flush);
    bool Emit(const unsigned char* data, std::size_t length);

    ByteSink m_sink;
    z_stream m_stream{};
    bool m_ready = false;
    bool m_failed = false;
    std::vector<unsigned char> m_out;
    std::vector<IndexEntry> m_entries;
    std::uint64_t m_dataLength = 0;
    std::uint64_t m_totalSize = 0;
    std::uint64_t m_written = 0;
};

} // namespace runtimepack
