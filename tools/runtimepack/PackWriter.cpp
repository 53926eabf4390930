#include "PackWriter.h"

namespace runtimepack {

std::string EncodeIndex(const std::vector<IndexEntry>& entries)
{
    std::string index(4, '\0');
    PutU32(reinterpret_cast<unsigned char*>(index.data()), static_cast<std::uint32_t>(entries.size()));
    for (const auto& entry : entries) {
        unsigned char head[4] = {entry.kind, 0, 0, 0};
        PutU16(head + 2, static_cast<std::uint16_t>(entry.path.size()));
        index.append(reinterpret_cast<const char*>(head), sizeof head);
        index += entry.path;
        if (entry.kind == kKindFile) {
            unsigned char tail[12];
            PutU64(tail, entry.size);
            PutU32(tail + 8, entry.crc);
            index.append(reinterpret_cast<const char*>(tail), sizeof tail);
        }
    }
    return index;
}

std::string TrailerFor(std::uint64_t dataLength, const std::string& index)
{
    Trailer trailer;
    trailer.dataLength = dataLength;
    trailer.indexLength = index.size();
    trailer.indexCrc = Crc32(0, reinterpret_cast<const unsigned char*>(index.data()), index.size());
    trailer.version = kVersion;
    unsigned char bytes[kTrailerSize];
    EncodeTrailer(trailer, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

PayloadWriter::PayloadWriter(ByteSink sink, int level) : m_sink(std::move(sink)), m_out(1 << 18)
{
    // A raw deflate stream with zlib's largest hash tables; at level 9 the
    // match search goes on longer than zlib's own level 9 (about a fifth more
    // time for a few tenths of a percent less).
    m_ready = deflateInit2(&m_stream, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) == Z_OK;
    if (m_ready && level == 9)
        deflateTune(&m_stream, 258, 258, 258, 16384);
    m_failed = !m_ready;
}

PayloadWriter::~PayloadWriter()
{
    if (m_ready)
        deflateEnd(&m_stream);
}

void PayloadWriter::AddFolder(const std::string& path)
{
    m_entries.push_back(IndexEntry{kKindFolder, path, 0, 0});
}

void PayloadWriter::BeginFile(const std::string& path)
{
    m_entries.push_back(IndexEntry{kKindFile, path, 0, 0});
}

bool PayloadWriter::AddData(const unsigned char* data, std::size_t length)
{
    if (m_failed || m_entries.empty() || m_entries.back().kind != kKindFile)
        return false;
    IndexEntry& file = m_entries.back();
    file.crc = Crc32(file.crc, data, length);
    file.size += length;
    m_totalSize += length;
    return Deflate(data, length, Z_NO_FLUSH);
}

void PayloadWriter::EndFile() {}

bool PayloadWriter::Finish()
{
    if (m_failed || !Deflate(nullptr, 0, Z_FINISH))
        return false;
    const std::string index = EncodeIndex(m_entries);
    const std::string trailer = TrailerFor(m_dataLength, index);
    return Emit(reinterpret_cast<const unsigned char*>(index.data()), index.size()) &&
           Emit(reinterpret_cast<const unsigned char*>(trailer.data()), trailer.size());
}

bool PayloadWriter::Deflate(const unsigned char* data, std::size_t length, int flush)
{
    while (true) {
        const uInt slice = length > (1u << 30) ? (1u << 30) : static_cast<uInt>(length);
        m_stream.next_in = const_cast<unsigned char*>(data);
        m_stream.avail_in = slice;
        const int sliceFlush = slice == length ? flush : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
            m_stream.next_out = m_out.data();
            m_stream.avail_out = static_cast<uInt>(m_out.size());
            rc = deflate(&m_stream, sliceFlush);
            if (rc == Z_STREAM_ERROR) {
                m_failed = true;
                return false;
            }
            const std::size_t produced = m_out.size() - m_stream.avail_out;
            m_dataLength += produced;
            if (!Emit(m_out.data(), produced))
                return false;
        } while (m_stream.avail_out == 0 || (sliceFlush == Z_FINISH && rc != Z_STREAM_END));
        data += slice;
        length -= slice;
        if (length == 0)
            return true;
    }
}

bool PayloadWriter::Emit(const unsigned char* data, std::size_t length)
{
    if (length > 0 && !m_sink(data, length)) {
        m_failed = true;
        return false;
    }
    m_written += length;
    return true;
}

} // namespace runtimepack
