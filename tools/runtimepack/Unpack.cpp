/*
 * Rebuilds folders and files from one deflate stream that holds the contents of the files back to
 * back, in index order. Unpack checks buffer sizes, version and index before it touches the
 * target, then walks the entries. A single Inflater serves the whole walk, so a file's bytes start
 * where the previous file's ended and its declared size alone marks the boundary. Entries finished
 * before a fault are left in the target.
 */
#include "Unpack.h"

#include <zlib.h>

namespace runtimepack {

namespace {

// The deflate stream of the data region, read through the source in slices.
class Inflater {
public:
    Inflater(Source& source, const Layout& layout, const Buffers& buffers)
        : m_source(source), m_offset(layout.dataOffset), m_left(layout.dataLength), m_buffers(buffers)
    {
        // Negative window bits select raw deflate, which has no zlib header or checksum, so damage
        // that still decodes is caught by the CRC in the index. A failed init surfaces later as
        // DataCorrupt from Produce or Finish.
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
            // An end with avail_out at 0 is accepted, since the last file may finish exactly
            // there.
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
        // After the last content byte the end-of-stream marker may still be unread. One byte of
        // room lets inflate go on to it, and a filled byte proves surplus content.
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
            // Z_BUF_ERROR is tolerated only while input remains; without that condition a
            // truncated stream would loop forever.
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
        // A call that had no input passes here, so the callers can report the truncation.
        return moved || m_rc == Z_STREAM_END || (m_rc == Z_BUF_ERROR && inBefore == 0);
    }

    Fault Refill()
    {
        // Unread input must be used up first, because a read overwrites the same buffer. With 150
        // bytes left and inSize 64, the reads are 64, 64 and 22.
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
    // Zeroed members make zlib use its default allocators.
    z_stream m_stream{};
    int m_rc = Z_OK;
    bool m_ready = false;
};

// Once BeginFile succeeds, each path ends in EndFile or AbandonFile. A size of 150000 with outSize
// 65536 goes out as 65536, 65536 and 18928 bytes. An empty file skips the loop and passes only if
// its index CRC is 0.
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
    // A close that fails may have lost the last bytes: the file goes.
    if (!target.EndFile()) {
        target.AbandonFile();
        return Fault::WriteFailed;
    }
    return Fault::None;
}

} // namespace

UnpackResult Unpack(Source& source, const Layout& layout, const unsigned char* index, std::size_t indexLength,
                    Target& target, const Buffers& buffers)
{
    UnpackResult result;
    // Slices must fit zlib's 32-bit counts.
    Buffers slices = buffers;
    slices.inSize = slices.inSize > (1u << 30) ? (1u << 30) : slices.inSize;
    slices.outSize = slices.outSize > (1u << 30) ? (1u << 30) : slices.outSize;
    // With an outSize of 0 the loop in UnpackFile would never reduce what is left.
    if (slices.inSize == 0 || slices.outSize == 0) {
        result.fault = Fault::ReadFailed;
        return result;
    }
    if (layout.version != kVersion1) {
        result.fault = Fault::BadVersion;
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
        // Set before the work, so a fault names the entry that caused it.
        result.path = entry.path;
        if (entry.kind == kKindFolder)
            result.fault = target.MakeFolder(entry.path) ? Fault::None : Fault::WriteFailed;
        else
            result.fault = UnpackFile(inflater, entry, target, slices);
        if (result.fault != Fault::None)
            return result;
    }
    // A fault from Finish concerns the whole stream, so no entry is named.
    result.path = {};
    result.fault = inflater.Finish();
    return result;
}

} // namespace runtimepack
