#include "Unpack.h"

#include <zlib.h>

#include <cstring>

namespace runtimepack {

namespace {

constexpr std::size_t kDosHeaderSize = 0x40;
constexpr std::size_t kNewHeaderAt = 0x3c;  // the DOS header's e_lfanew
constexpr std::size_t kPeHead = 4 + 20 + 2; // "PE\0\0", the COFF header, the optional header's magic
constexpr std::size_t kOptionalHeaderSizeAt = 4 + 16;
constexpr std::uint16_t kPe32 = 0x10b;
constexpr std::uint16_t kPe32Plus = 0x20b;
constexpr std::size_t kDirectoriesPe32 = 96; // in the optional header, after the entry count
constexpr std::size_t kDirectoriesPe32Plus = 112;
constexpr std::uint32_t kSecurityEntry = 4; // its address is a file offset, not an RVA
constexpr std::size_t kMaxPadding = 7;      // the table starts on an 8-byte boundary

// The file offset of a signed program's certificate table when the table
// closes the file; 0 when there is none (or the headers make no sense).
Fault FindCertificateTable(Source& source, std::uint64_t fileSize, std::uint64_t& table)
{
    table = 0;
    unsigned char dos[kDosHeaderSize];
    if (fileSize < kDosHeaderSize)
        return Fault::None;
    if (!source.ReadAt(0, dos, kDosHeaderSize))
        return Fault::ReadFailed;
    if (dos[0] != 'M' || dos[1] != 'Z')
        return Fault::None;
    const std::uint64_t pe = GetU32(dos + kNewHeaderAt);
    unsigned char head[kPeHead];
    if (pe > fileSize || kPeHead > fileSize - pe)
        return Fault::None;
    if (!source.ReadAt(pe, head, kPeHead))
        return Fault::ReadFailed;
    if (std::memcmp(head, "PE\0\0", 4) != 0)
        return Fault::None;
    const std::uint16_t magic = GetU16(head + kPeHead - 2);
    const std::size_t directories = magic == kPe32 ? kDirectoriesPe32 : (magic == kPe32Plus ? kDirectoriesPe32Plus : 0);
    const std::size_t need = directories + (kSecurityEntry + 1) * 8;
    const std::uint64_t optional = pe + kPeHead - 2;
    if (directories == 0 || GetU16(head + kOptionalHeaderSizeAt) < need || need > fileSize - optional)
        return Fault::None;
    unsigned char header[kDirectoriesPe32Plus + (kSecurityEntry + 1) * 8];
    if (!source.ReadAt(optional, header, need))
        return Fault::ReadFailed;
    if (GetU32(header + directories - 4) <= kSecurityEntry)
        return Fault::None;
    const std::uint64_t offset = GetU32(header + directories + kSecurityEntry * 8);
    const std::uint64_t size = GetU32(header + directories + kSecurityEntry * 8 + 4);
    if (offset != 0 && size != 0 && offset + size == fileSize)
        table = offset;
    return Fault::None;
}

// The deflate stream of the data region, read through the source in slices.
class Inflater {
public:
    Inflater(Source& source, const Layout& layout, const Buffers& buffers)
        : m_source(source), m_offset(layout.dataOffset), m_left(layout.dataLength), m_buffers(buffers)
    {
        m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
    }
    ~Inflater()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Fills out with exactly length bytes (length fits in uInt).
    Fault Produce(unsigned char* out, std::size_t length)
    {
        if (!m_ready)
            return Fault::DataCorrupt;
        m_stream.next_out = out;
        m_stream.avail_out = static_cast<uInt>(length);
        while (m_stream.avail_out > 0) {
            if (const Fault fault = Refill(); fault != Fault::None)
                return fault;
            if (!Step())
                return Fault::DataCorrupt;
            const int rc = m_rc;
            if (rc == Z_STREAM_END && m_stream.avail_out > 0)
                return Fault::DataCorrupt; // the stream ends inside a file
            if (rc == Z_BUF_ERROR && m_stream.avail_in == 0 && m_left == 0)
                return Fault::DataCorrupt; // the data ends before the stream
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return Fault::DataCorrupt;
        }
        return Fault::None;
    }

    // After the last file: the stream must end here, with no byte after it.
    Fault Finish()
    {
        if (!m_ready)
            return Fault::DataCorrupt;
        unsigned char extra = 0;
        while (true) {
            m_stream.next_out = &extra;
            m_stream.avail_out = 1;
            if (const Fault fault = Refill(); fault != Fault::None)
                return fault;
            if (!Step())
                return Fault::DataCorrupt;
            const int rc = m_rc;
            if (m_stream.avail_out == 0)
                return Fault::DataCorrupt; // more content than the index lists
            if (rc == Z_STREAM_END)
                return m_stream.avail_in == 0 && m_left == 0 ? Fault::None : Fault::DataCorrupt;
            if (rc != Z_OK && !(rc == Z_BUF_ERROR && (m_stream.avail_in > 0 || m_left > 0)))
                return Fault::DataCorrupt;
        }
    }

private:
    // One call of inflate; false when it neither took input nor gave output
    // although it could have (a stream that would otherwise spin).
    bool Step()
    {
        const uInt inBefore = m_stream.avail_in;
        const uInt outBefore = m_stream.avail_out;
        m_rc = inflate(&m_stream, Z_NO_FLUSH);
        const bool moved = m_stream.avail_in != inBefore || m_stream.avail_out != outBefore;
        return moved || m_rc == Z_STREAM_END || (m_rc == Z_BUF_ERROR && inBefore == 0);
    }

    Fault Refill()
    {
        if (m_stream.avail_in > 0 || m_left == 0)
            return Fault::None;
        const std::size_t slice = m_left < m_buffers.inSize ? static_cast<std::size_t>(m_left) : m_buffers.inSize;
        if (!m_source.ReadAt(m_offset, m_buffers.in, slice))
            return Fault::ReadFailed;
        m_offset += slice;
        m_left -= slice;
        m_stream.next_in = m_buffers.in;
        m_stream.avail_in = static_cast<uInt>(slice);
        return Fault::None;
    }

    Source& m_source;
    std::uint64_t m_offset;
    std::uint64_t m_left;
    Buffers m_buffers;
    z_stream m_stream{};
    int m_rc = Z_OK;
    bool m_ready = false;
};

Fault UnpackFile(Inflater& inflater, const Entry& entry, Target& target, const Buffers& buffers)
{
    if (!target.BeginFile(entry.path))
        return Fault::WriteFailed;
    std::uint64_t left = entry.size;
    std::uint32_t crc = 0;
    while (left > 0) {
        const std::size_t slice = left < buffers.outSize ? static_cast<std::size_t>(left) : buffers.outSize;
        if (const Fault fault = inflater.Produce(buffers.out, slice); fault != Fault::None) {
            target.AbandonFile();
            return fault;
        }
        crc = Crc32(crc, buffers.out, slice);
        if (!target.Write(buffers.out, slice)) {
            target.AbandonFile();
            return Fault::WriteFailed;
        }
        left -= slice;
    }
    if (crc != entry.crc) {
        target.AbandonFile();
        return Fault::FileChecksum;
    }
    return target.EndFile() ? Fault::None : Fault::WriteFailed;
}

} // namespace

Fault LocateLayout(Source& source, std::uint64_t fileSize, Layout& layout)
{
    std::uint64_t table = 0;
    if (const Fault fault = FindCertificateTable(source, fileSize, table); fault != Fault::None)
        return fault;
    if (table == 0) {
        unsigned char trailer[kTrailerSize];
        if (fileSize < kTrailerSize)
            return Fault::NoTrailer;
        if (!source.ReadAt(fileSize - kTrailerSize, trailer, kTrailerSize))
            return Fault::ReadFailed;
        return ReadLayout(trailer, fileSize, layout);
    }
    // The trailer, then up to 7 zero bytes, then the table.
    unsigned char tail[kTrailerSize + kMaxPadding];
    const std::size_t have = table < sizeof tail ? static_cast<std::size_t>(table) : sizeof tail;
    if (have < kTrailerSize)
        return Fault::NoTrailer;
    if (!source.ReadAt(table - have, tail, have))
        return Fault::ReadFailed;
    for (std::size_t padding = 0; padding <= kMaxPadding && kTrailerSize + padding <= have; ++padding) {
        if (padding > 0 && tail[have - padding] != 0)
            break; // padding is zeros only
        const unsigned char* trailer = tail + have - padding - kTrailerSize;
        if (std::memcmp(trailer + 24, kTrailerMagic, 8) == 0)
            return ReadLayout(trailer, table - padding, layout);
    }
    return Fault::NoTrailer;
}

UnpackResult Unpack(Source& source, const Layout& layout, const unsigned char* index, std::size_t indexLength,
                    Target& target, const Buffers& buffers)
{
    UnpackResult result;
    // Slices must fit zlib's 32-bit counts.
    Buffers slices = buffers;
    slices.inSize = slices.inSize > (1u << 30) ? (1u << 30) : slices.inSize;
    slices.outSize = slices.outSize > (1u << 30) ? (1u << 30) : slices.outSize;
    if (slices.inSize == 0 || slices.outSize == 0) {
        result.fault = Fault::ReadFailed;
        return result;
    }
    if ((result.fault = CheckIndex(index, indexLength, layout, result.summary)) != Fault::None) {
        result.path = result.summary.at;
        return result;
    }

    Inflater inflater(source, layout, slices);
    IndexReader reader(index, indexLength);
    Entry entry;
    while (reader.Next(entry)) {
        result.path = entry.path;
        if (entry.kind == kKindFolder)
            result.fault = target.MakeFolder(entry.path) ? Fault::None : Fault::WriteFailed;
        else
            result.fault = UnpackFile(inflater, entry, target, slices);
        if (result.fault != Fault::None)
            return result;
    }
    result.path = {};
    result.fault = inflater.Finish();
    return result;
}

} // namespace runtimepack
