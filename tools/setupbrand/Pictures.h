// The splash picture and the icon, from the files a depot author gives into
// the form a program's resources hold them in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

namespace setupbrand {

// A bitmap resource: the BMP file without its file header, its pixels right
// after the header and colour table.
struct Dib {
    Bytes data;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The size of a bitmap resource from its header; false when it has none.
bool DibSize(const Bytes& dib, std::int32_t& width, std::int32_t& height);

// Reads a BMP file (bottom-up, uncompressed or bit fields, 1 to 32 bits a
// pixel) that must be width x height pixels. Empty on success, else what is
// wrong, naming the size it needs when only the size is.
std::string ReadBmp(const Bytes& file, std::int32_t width, std::int32_t height, Dib& dib);

// One image of an icon, and the row of the icon group that names it.
struct IconImage {
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint8_t colors = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    Bytes data; // a PNG file, or a bitmap header with its pixels and mask
};

// Reads an ICO file: its images, each a PNG or a bitmap. Empty on success,
// else what is wrong.
std::string ReadIco(const Bytes& file, std::vector<IconImage>& images);

// The icon group resource for the images, which get the resource numbers
// firstId, firstId + 1, ...
Bytes IconGroup(const std::vector<IconImage>& images, std::uint16_t firstId);

// The resource numbers of the images that an icon group resource names.
std::string IconGroupMembers(const Bytes& group, std::vector<std::uint16_t>& ids);

} // namespace setupbrand
