/*
 * Parses a Windows program's headers into file offsets and section records, refuses layouts whose
 * later parts could not be moved, and builds a copy of the program around a resource section of
 * another length. ReadPeImage fills the PeImage and ends with CheckLayout. The two resource
 * functions index through the stored offsets without checks of their own, so they need an image
 * for which ReadPeImage returned an empty string. Reading and patching use the same header
 * offsets, which hold in the copy because everything before the resources is copied unchanged in
 * place.
 */
#include "PeImage.h"

#include <algorithm>

namespace setupbrand {

namespace {

constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionRowSize = 40;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;

// Offsets in the optional header, the same for both kinds.
constexpr std::size_t kSizeOfInitializedData = 8;
constexpr std::size_t kSectionAlignment = 32;
constexpr std::size_t kFileAlignment = 36;
constexpr std::size_t kSizeOfImage = 56;
constexpr std::size_t kCheckSum = 64;

bool IsPowerOfTwo(std::uint32_t value)
{
    // Zero is ruled out first, since 0 & (0 - 1) is also 0. AlignUp masks with alignment - 1 and
    // gives wrong sums for any other value.
    return value != 0 && (value & (value - 1)) == 0;
}

// Decides whether ReplaceResourceSection can move what follows the resources without leaving a
// stale address behind. Returns the first problem found, or an empty string.
std::string CheckLayout(const PeImage& image)
{
    const std::size_t count = image.sections.size();
    std::uint32_t resourceRva = 0;
    std::uint32_t resourceSize = 0;
    GetDirectory(image, kDirectoryResource, resourceRva, resourceSize);
    if (resourceRva == 0)
        return "it has no resources";

    // The sections in the order the linker writes them, each within the file.
    std::uint64_t rawEnd = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const PeSection& s = image.sections[i];
        if (i > 0 && s.virtualAddress < image.sections[i - 1].virtualAddress)
            return "its sections are out of order";
        // A section without bytes in the file, such as uninitialised data, takes no part in the
        // order of raw offsets.
        if (s.rawSize != 0) {
            if (!InBounds(image.file.size(), s.rawOffset, s.rawSize) || s.rawOffset < rawEnd)
                return "a section's bytes lie outside the file or overlap";
            // Summed in 64 bits, so that an offset and size near 4 GB do not wrap and pass the
            // next overlap check.
            rawEnd = static_cast<std::uint64_t>(s.rawOffset) + s.rawSize;
        }
    }
    // ReplaceResourceSection copies nothing past the last section, so trailing data would be lost.
    if (rawEnd != image.file.size())
        return "it holds data after its last section";

    // The linker writes the resources' raw size unaligned; the next section
    // starts at the aligned end.
    const PeSection& rsrc = image.sections[image.resourceSection];
    if (rsrc.rawSize == 0 || rsrc.virtualSize < resourceSize)
        return "its resource section is not as a linker writes it";
    // After the resources, at most the base relocations, which nothing refers
    // to but their directory, so they can move.
    const std::size_t after = count - 1 - image.resourceSection;
    std::uint32_t relocRva = 0;
    std::uint32_t relocSize = 0;
    GetDirectory(image, kDirectoryBaseReloc, relocRva, relocSize);
    if (after > 1)
        return "sections other than the base relocations follow its resources";
    if (after == 1) {
        const PeSection& reloc = image.sections.back();
        // The relocation size must fit the raw size so that the walk below reads inside the file.
        // The offset rule leaves only padding between the two sections: resources at 0x2000 with
        // raw size 0x1234 and file alignment 0x200 put the relocations at 0x3400.
        if (relocRva != reloc.virtualAddress || relocSize > reloc.virtualSize || relocSize > reloc.rawSize ||
            reloc.rawOffset != rsrc.rawOffset + AlignUp(rsrc.rawSize, image.fileAlignment))
            return "the section after its resources is not the base relocations";
        // No fix-up may point at what moves.
        for (std::size_t at = reloc.rawOffset; at + 8 <= std::size_t{reloc.rawOffset} + relocSize;) {
            const std::uint32_t page = Get32(image.file, at);
            const std::uint32_t blockSize = Get32(image.file, at + 4);
            // A block counts its own 8-byte header. A size of zero would keep the walk on the same
            // block for ever.
            if (blockSize < 8 || blockSize > relocSize)
                return "its base relocations are malformed";
            // A block covers one page of 0x1000 bytes, which must end at or before the resources.
            // With resources at 0x5000, page 0x4000 passes and page 0x5000 is refused. The ull
            // constant keeps the sum from wrapping.
            if (page + 0x1000ull > rsrc.virtualAddress)
                return "a base relocation points into its resources";
            at += blockSize;
        }
    }
    // No other directory may point into what moves.
    for (unsigned d = 0; d < image.directoryCount; ++d) {
        // The first two are the directories that ReplaceResourceSection rewrites; the security
        // entry holds a file offset rather than an address, and ReadPeImage has already refused a
        // file that has one.
        if (d == kDirectoryResource || d == kDirectoryBaseReloc || d == kDirectorySecurity)
            continue;
        std::uint32_t rva = 0;
        std::uint32_t size = 0;
        GetDirectory(image, d, rva, size);
        if (rva != 0 && std::uint64_t{rva} + size > rsrc.virtualAddress)
            return "a data directory points into its resources";
    }
    return std::string();
}

} // namespace

// Works from the front of the file, each bounds check coming before the reads that rely on it. On
// failure the image stays partly filled and is not to be used.
std::string ReadPeImage(Bytes file, PeImage& image)
{
    image = PeImage{};
    image.file = std::move(file);
    const Bytes& b = image.file;
    if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z')
        return "it is not a Windows program (no MZ header)";
    // The 64-byte minimum above makes this field at offset 60 readable.
    const std::uint32_t pe = Get32(b, 60);
    if (!InBounds(b.size(), pe, 4 + kFileHeaderSize) || Get32(b, pe) != 0x00004550)
        return "it is not a Windows program (no PE header)";
    const std::size_t fileHeader = pe + 4;
    const std::uint16_t sectionCount = Get16(b, fileHeader + 2);
    const std::uint16_t optionalSize = Get16(b, fileHeader + 16);
    image.optionalHeader = fileHeader + kFileHeaderSize;
    if (!InBounds(b.size(), image.optionalHeader, optionalSize) || optionalSize < 2)
        return "its optional header is cut short";
    const std::uint16_t magic = Get16(b, image.optionalHeader);
    if (magic != kMagicPe32 && magic != kMagicPe32Plus)
        return "its optional header is of an unknown kind";
    image.pe32Plus = magic == kMagicPe32Plus;
    // PE32+ widens the four stack and heap sizes by 4 bytes each, which moves the directory count
    // from 92 to 108.
    const std::size_t countField = image.pe32Plus ? 108 : 92;
    if (optionalSize < countField + 4)
        return "its optional header is cut short";
    image.sectionAlignment = Get32(b, image.optionalHeader + kSectionAlignment);
    image.fileAlignment = Get32(b, image.optionalHeader + kFileAlignment);
    if (!IsPowerOfTwo(image.sectionAlignment) || !IsPowerOfTwo(image.fileAlignment) ||
        image.fileAlignment > image.sectionAlignment || image.fileAlignment < 512)
        return "its alignments are not a linker's";
    image.directories = image.optionalHeader + countField + 4;
    image.directoryCount = std::min<std::uint32_t>(Get32(b, image.optionalHeader + countField), 16);
    // From here on GetDirectory may read any index below the count. A PE32 header with 16 entries
    // needs 92 + 4 + 16 * 8 = 224 bytes.
    if (image.directories + image.directoryCount * 8 > image.optionalHeader + optionalSize)
        return "its data directories are cut short";

    const std::size_t table = image.optionalHeader + optionalSize;
    if (sectionCount == 0 || !InBounds(b.size(), table, sectionCount * kSectionRowSize))
        return "its section table is cut short";
    std::uint32_t resourceRva = 0;
    std::uint32_t resourceSize = 0;
    GetDirectory(image, kDirectoryResource, resourceRva, resourceSize);
    bool found = false;
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::size_t row = table + i * kSectionRowSize;
        PeSection s;
        // A name of the full 8 bytes has no terminator, hence the limit as well as the test for
        // zero.
        for (std::size_t c = 0; c < 8 && b[row + c] != 0; ++c)
            s.name += static_cast<char>(b[row + c]);
        s.virtualSize = Get32(b, row + 8);
        s.virtualAddress = Get32(b, row + 12);
        s.rawSize = Get32(b, row + 16);
        s.rawOffset = Get32(b, row + 20);
        s.headerOffset = row;
        if (resourceRva != 0 && resourceRva == s.virtualAddress) {
            image.resourceSection = i;
            found = true;
        }
        image.sections.push_back(std::move(s));
    }

    std::uint32_t signatureOffset = 0;
    std::uint32_t signatureSize = 0;
    GetDirectory(image, kDirectorySecurity, signatureOffset, signatureSize);
    // Tested before CheckLayout, which would report a signature at the end of the file as data
    // after the last section.
    if (signatureOffset != 0 || signatureSize != 0)
        return "it is signed: brand the unsigned program, then sign the branded one";
    if (!found)
        return resourceRva == 0 ? "it has no resources" : "its resources do not start a section";
    return CheckLayout(image);
}

void GetDirectory(const PeImage& image, unsigned index, std::uint32_t& rva, std::uint32_t& size)
{
    rva = 0;
    size = 0;
    // The count was held against the optional header's size, so this test is enough to keep both
    // reads in bounds.
    if (index >= image.directoryCount)
        return;
    rva = Get32(image.file, image.directories + index * 8);
    size = Get32(image.file, image.directories + index * 8 + 4);
}

Bytes ResourceSectionBytes(const PeImage& image)
{
    const PeSection& rsrc = image.sections[image.resourceSection];
    // The raw size may include padding, and a virtual size beyond it has no bytes in the file. Raw
    // 0x1400 and virtual 0x1234 give 0x1234 bytes.
    const std::size_t size = std::min(rsrc.rawSize, rsrc.virtualSize);
    const auto begin = image.file.begin() + static_cast<std::ptrdiff_t>(rsrc.rawOffset);
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(size));
}

Bytes ReplaceResourceSection(const PeImage& image, const Bytes& resources)
{
    const PeSection& rsrc = image.sections[image.resourceSection];
    const auto newVirtualSize = static_cast<std::uint32_t>(resources.size());
    const std::uint32_t newRawSize = AlignUp(newVirtualSize, image.fileAlignment);

    // Headers and section table come along in this first part, so the offsets stored in the image
    // are good for patching the copy.
    Bytes out(image.file.begin(), image.file.begin() + static_cast<std::ptrdiff_t>(rsrc.rawOffset));
    out.insert(out.end(), resources.begin(), resources.end());
    out.resize(out.size() + (newRawSize - newVirtualSize), 0);
    Put32(out, rsrc.headerOffset + 8, newVirtualSize);
    Put32(out, rsrc.headerOffset + 16, newRawSize);
    Put32(out, image.directories + kDirectoryResource * 8 + 4, newVirtualSize);

    std::uint32_t imageEnd = rsrc.virtualAddress + newVirtualSize;
    if (image.resourceSection + 1 < image.sections.size()) {
        const PeSection& reloc = image.sections.back();
        // Sections start at multiples of the section alignment: resources at 0x5000 with 0x1234
        // bytes end at 0x6234, and with alignment 0x1000 the relocations go to 0x7000.
        const std::uint32_t newAddress = AlignUp(rsrc.virtualAddress + newVirtualSize, image.sectionAlignment);
        // Taken before the insert below, while the copy still ends where the relocations will
        // start.
        const auto newOffset = static_cast<std::uint32_t>(out.size());
        const auto begin = image.file.begin() + static_cast<std::ptrdiff_t>(reloc.rawOffset);
        out.insert(out.end(), begin, begin + static_cast<std::ptrdiff_t>(reloc.rawSize));
        Put32(out, reloc.headerOffset + 12, newAddress);
        Put32(out, reloc.headerOffset + 20, newOffset);
        Put32(out, image.directories + kDirectoryBaseReloc * 8, newAddress);
        imageEnd = newAddress + reloc.virtualSize;
    }
    Put32(out, image.optionalHeader + kSizeOfImage, AlignUp(imageEnd, image.sectionAlignment));
    const std::uint32_t initialized = Get32(out, image.optionalHeader + kSizeOfInitializedData);
    // Only the resources' share of the total changes. Unsigned arithmetic handles shrinking too:
    // 0x3000 - 0x1400 + 0x600 = 0x2200.
    Put32(out, image.optionalHeader + kSizeOfInitializedData,
          initialized - AlignUp(rsrc.rawSize, image.fileAlignment) + newRawSize);
    // Must stay the last change, since the sum covers every byte patched above.
    Put32(out, image.optionalHeader + kCheckSum, PeChecksum(out, image.optionalHeader + kCheckSum));
    return out;
}

std::uint32_t PeChecksum(const Bytes& file, std::size_t checksumOffset)
{
    std::uint64_t sum = 0;
    for (std::size_t at = 0; at < file.size(); at += 2) {
        if (at == checksumOffset || at == checksumOffset + 2)
            continue;
        // In a file of odd length the last byte counts as a word with a zero high byte.
        std::uint32_t word = file[at];
        if (at + 1 < file.size())
            word |= static_cast<std::uint32_t>(file[at + 1]) << 8;
        sum += word;
        // Folding after each word keeps the sum within 16 bits: 0xFFFF + 2 = 0x10001 becomes 1 + 1
        // = 2.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    // The length is added after the folding, so the result can exceed 16 bits.
    return static_cast<std::uint32_t>(sum + file.size());
}

} // namespace setupbrand
