/*
 * Checks BMP and ICO files and cuts them into the pieces a program's resources store. ReadBmp
 * yields one block of header, colour table and pixels, whose size DibSize can read back. ReadIco
 * yields separate images, for which IconGroup writes the directory that ties them to resource
 * numbers; IconGroupMembers reads those numbers out of such a directory. The readers return an
 * empty string on success and otherwise a phrase that starts with "it" or "its", for the caller to
 * put after the file's name.
 */
#include "Pictures.h"

#include <cstring>

namespace setupbrand {

namespace {

constexpr std::size_t kBmpFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kV4HeaderSize = 108;
constexpr std::uint32_t kV5HeaderSize = 124;
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;
constexpr std::size_t kIcoEntrySize = 16;
constexpr std::size_t kGroupEntrySize = 14;
constexpr std::size_t kMaxIconImages = 64;
constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Widths and heights are signed in a bitmap header, a negative height meaning rows stored from the
// top down.
std::int32_t Signed32(const Bytes& b, std::size_t at)
{
    return static_cast<std::int32_t>(Get32(b, at));
}

std::string SizeText(std::int32_t width, std::int32_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

} // namespace

bool DibSize(const Bytes& dib, std::int32_t& width, std::int32_t& height)
{
    // The size test comes first, so that an empty or short resource is never read.
    if (dib.size() < kInfoHeaderSize || Get32(dib, 0) < kInfoHeaderSize)
        return false;
    width = Signed32(dib, 4);
    height = Signed32(dib, 8);
    // The sign tells only the order of the rows, so it is dropped from the size.
    if (height < 0)
        height = -height;
    return true;
}

// Validates the header fields before computing with them, and writes to the Dib only after the
// last check, so a refused file leaves it untouched.
std::string ReadBmp(const Bytes& file, std::int32_t width, std::int32_t height, Dib& dib)
{
    if (file.size() < kBmpFileHeaderSize + kInfoHeaderSize || file[0] != 'B' || file[1] != 'M')
        return "it is not a BMP file";
    const std::uint32_t pixelsAt = Get32(file, 10);
    const std::size_t header = kBmpFileHeaderSize;
    const std::uint32_t headerSize = Get32(file, header);
    if (headerSize != kInfoHeaderSize && headerSize != kV4HeaderSize && headerSize != kV5HeaderSize)
        return "its header is of a kind not taken (save it as a Windows BMP, 24 bits)";
    if (!InBounds(file.size(), header, headerSize))
        return "it is cut short";
    const std::int32_t w = Signed32(file, header + 4);
    const std::int32_t h = Signed32(file, header + 8);
    const std::uint16_t planes = Get16(file, header + 12);
    const std::uint16_t bits = Get16(file, header + 14);
    const std::uint32_t compression = Get32(file, header + 16);
    const std::uint32_t colorsUsed = Get32(file, header + 32);
    if (h < 0)
        return "it is stored top-down; save it bottom-up (the usual BMP)";
    // Past this point w and h are the caller's own numbers, so the size arithmetic below does not
    // run on arbitrary values from the file.
    if (w != width || h != height)
        return "it is " + SizeText(w, h) + "; the dialog needs " + SizeText(width, height);
    if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return "its pixel format is not one Windows draws";
    if (compression != kRgb && !(compression == kBitFields && (bits == 16 || bits == 32)))
        return "it is compressed; save it uncompressed";
    if (headerSize == kV5HeaderSize) {
        // Only a V5 header reaches as far as this field. A profile lies outside the header, table
        // and pixels, which are all that the Dib keeps.
        const std::uint32_t colorSpace = Get32(file, header + 56);
        if (colorSpace == 0x4D424544 || colorSpace == 0x4C494E4B) // "MBED", "LINK": a colour profile
            return "it carries a colour profile; save it without one";
    }
    std::uint64_t tableSize = 0;
    if (bits <= 8) {
        const std::uint32_t maxColors = 1u << bits;
        if (colorsUsed > maxColors)
            return "its colour table is larger than its pixels can use";
        // A count of zero means a full table: 8 bits a pixel give 256 entries of 4 bytes, or 1024
        // bytes.
        tableSize = std::uint64_t{colorsUsed == 0 ? maxColors : colorsUsed} * 4;
    } else {
        if (colorsUsed > 256)
            return "its colour table is larger than a BMP has";
        tableSize = std::uint64_t{colorsUsed} * 4;
        // The longer V4 and V5 headers hold the masks themselves, so nothing is added for them.
        if (compression == kBitFields && headerSize == kInfoHeaderSize)
            tableSize += 12; // the three masks follow the header
    }
    // Each row is filled up to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 +
    // 31) / 32 * 4 gives 16 bytes.
    const std::uint64_t stride = (static_cast<std::uint64_t>(w) * bits + 31) / 32 * 4;
    const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(h);
    const std::uint64_t tableAt = header + headerSize;
    // The pixels may start later than the table's end but not inside it. pixelsAt is compared with
    // the file size before the subtraction, which would wrap otherwise.
    if (tableAt + tableSize > file.size() || pixelsAt < tableAt + tableSize || pixelsAt > file.size() ||
        pixelBytes > file.size() - pixelsAt)
        return "it is cut short";

    dib.width = w;
    dib.height = h;
    // Copied in two steps so that a gap between table and pixels disappears: a resource has no
    // field for where its pixels start.
    dib.data.assign(file.begin() + header, file.begin() + static_cast<std::ptrdiff_t>(tableAt + tableSize));
    const auto pixels = file.begin() + static_cast<std::ptrdiff_t>(pixelsAt);
    dib.data.insert(dib.data.end(), pixels, pixels + static_cast<std::ptrdiff_t>(pixelBytes));
    return std::string();
}

// Reads a 6-byte header, then one 16-byte row per image. Images are appended as they pass, so
// after a failure the vector may hold the earlier ones.
std::string ReadIco(const Bytes& file, std::vector<IconImage>& images)
{
    images.clear();
    if (file.size() < 6 || Get16(file, 0) != 0 || Get16(file, 2) != 1)
        return "it is not an ICO file";
    const std::size_t count = Get16(file, 4);
    if (count == 0)
        return "it holds no image";
    if (count > kMaxIconImages)
        return "it holds more images than an icon has (at most " + std::to_string(kMaxIconImages) + ")";
    if (!InBounds(file.size(), 6, count * kIcoEntrySize))
        return "it is cut short";
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t row = 6 + i * kIcoEntrySize;
        IconImage image;
        // The row's fields are taken over as they are and not compared with the image itself; a
        // width or height of 0 stands for 256 in this format.
        image.width = file[row];
        image.height = file[row + 1];
        image.colors = file[row + 2];
        image.planes = Get16(file, row + 4);
        image.bitCount = Get16(file, row + 6);
        const std::uint32_t size = Get32(file, row + 8);
        const std::uint32_t offset = Get32(file, row + 12);
        const std::string which = "its image " + std::to_string(i + 1);
        // The minimum of 8 bytes lets the signature comparison below read its full length.
        if (size < sizeof kPngSignature || !InBounds(file.size(), offset, size))
            return which + " lies outside the file";
        const auto begin = file.begin() + static_cast<std::ptrdiff_t>(offset);
        image.data.assign(begin, begin + static_cast<std::ptrdiff_t>(size));
        const bool png = std::memcmp(image.data.data(), kPngSignature, sizeof kPngSignature) == 0;
        // The size is tested before Get32 reads the header. Unlike in ReadBmp, only the 40-byte
        // header is accepted.
        if (!png && (size < kInfoHeaderSize || Get32(image.data, 0) != kInfoHeaderSize))
            return which + " is neither a PNG nor a bitmap";
        images.push_back(std::move(image));
    }
    return std::string();
}

// Rows follow the order of the images, so the caller must store image i under firstId + i: three
// images from 10 on become 10, 11 and 12.
Bytes IconGroup(const std::vector<IconImage>& images, std::uint16_t firstId)
{
    Bytes group;
    Append16(group, 0);
    Append16(group, 1);
    Append16(group, static_cast<std::uint16_t>(images.size()));
    std::uint16_t id = firstId;
    for (const IconImage& image : images) {
        group.push_back(image.width);
        group.push_back(image.height);
        group.push_back(image.colors);
        group.push_back(0);
        Append16(group, image.planes);
        Append16(group, image.bitCount);
        Append32(group, static_cast<std::uint32_t>(image.data.size()));
        // The number takes the place of the 4-byte file offset in an ICO row, which makes these
        // rows 14 bytes long instead of 16.
        Append16(group, id++);
    }
    return group;
}

// Reports a group that is too short for its own count; ids then stays empty. A count of zero is
// accepted and gives no ids.
std::string IconGroupMembers(const Bytes& group, std::vector<std::uint16_t>& ids)
{
    ids.clear();
    if (group.size() < 6 || Get16(group, 2) != 1)
        return "its icon group is malformed";
    const std::size_t count = Get16(group, 4);
    if (!InBounds(group.size(), 6, count * kGroupEntrySize))
        return "its icon group is cut short";
    for (std::size_t i = 0; i < count; ++i)
        ids.push_back(Get16(group, 6 + i * kGroupEntrySize + 12));
    return std::string();
}

} // namespace setupbrand
