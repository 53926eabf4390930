// A runtime package from untrusted bytes: the whole file as the stub reads it
// (trailer, index, data). Whatever the bytes, the reader must not crash, must
// not write more than the data can hold, and must hand the target only paths
// that stay inside the target folder.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Format.h"
#include "Unpack.h"

using namespace runtimepack;

namespace {

class MemorySource : public Source {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length) override
    {
        if (offset > m_size || length > m_size - offset)
            return false;
        std::memcpy(buffer, m_data + offset, length);
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// Counts what would be written and checks every path it is given.
class CheckingTarget : public Target {
public:
    explicit CheckingTarget(std::uint64_t limit) : m_limit(limit) {}
    bool MakeFolder(std::string_view path) override { return Check(path); }
    bool BeginFile(std::string_view path) override { return Check(path); }
    bool Write(const unsigned char*, std::size_t length) override
    {
        m_written += length;
        if (m_written > m_limit)
            std::abort(); // more output than the data can hold
        return true;
    }
    bool EndFile() override { return true; }
    void AbandonFile() override {}

private:
    static bool Check(std::string_view path)
    {
        if (!IsSafePath(path) || path.find("..") == 0 || path.front() == '/' || path.find(':') != path.npos ||
            path.find('\\') != path.npos)
            std::abort();
        return true;
    }
    std::uint64_t m_limit;
    std::uint64_t m_written = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < kTrailerSize)
        return 0;
    Layout layout;
    if (ReadLayout(data + size - kTrailerSize, size, layout) != Fault::None)
        return 0;
    const unsigned char* index = data + layout.indexOffset;
    MemorySource source(data, size);
    CheckingTarget target(layout.dataLength * kMaxInflateRatio);
    unsigned char in[512];
    unsigned char out[512];
    const UnpackResult result =
        Unpack(source, layout, index, static_cast<std::size_t>(layout.indexLength), target, Buffers{in, 512, out, 512});
    if (result.fault == Fault::None && result.summary.totalSize > layout.dataLength * kMaxInflateRatio)
        std::abort();
    return 0;
}
