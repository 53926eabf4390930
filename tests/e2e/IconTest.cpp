// The program's icon as Windows reads it from the built setup.exe: every size
// of the source icon (res/setup.ico) is there, picked by the system's own
// lookup, made into an icon, and shows exactly the source's pixels. The source
// frames are decoded here without Windows (a bitmap read as it lies, a PNG
// inflated by zlib), so a frame that Windows would read differently fails.
#include <gtest/gtest.h>

#include <windows.h>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "resource.h"

using namespace testing_support;

namespace {

std::uint32_t Get32(const std::string& data, std::size_t at, bool bigEndian = false)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(data.at(at + static_cast<std::size_t>(bigEndian ? i : 3 - i)));
        value = (value << 8) | byte;
    }
    return value;
}

std::uint16_t Get16(const std::string& data, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(data.at(at)) |
                                      static_cast<std::uint8_t>(data.at(at + 1)) << 8);
}

bool IsPng(const std::string& image)
{
    return image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

struct SourceFrame {
    int size = 0;
    std::string image; // the bitmap or PNG bytes as the file holds them
};

std::vector<SourceFrame> ReadIconFile(const std::string& path)
{
    const std::string data = ReadFile(path);
    std::vector<SourceFrame> frames;
    const int count = Get16(data, 4);
    for (int i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * static_cast<std::size_t>(i);
        const int width = static_cast<std::uint8_t>(data.at(entry));
        frames.push_back({width == 0 ? 256 : width, data.substr(Get32(data, entry + 12), Get32(data, entry + 8))});
    }
    return frames;
}

// Pixels as blue, green, red, alpha, top row first: the layout GetDIBits gives.
using Pixels = std::vector<std::uint8_t>;

// A 32-bit icon bitmap: the header, then the colour rows bottom up (the mask
// after them is not needed: the alpha says the same).
Pixels DecodeBitmapFrame(const std::string& image, int size)
{
    const std::uint32_t header = Get32(image, 0);
    EXPECT_EQ(Get16(image, 14), 32) << "bits per pixel";
    Pixels pixels;
    for (int row = size - 1; row >= 0; --row) {
        const std::size_t at = header + static_cast<std::size_t>(row) * static_cast<std::size_t>(size) * 4;
        pixels.insert(pixels.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                      image.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(size) * 4));
    }
    return pixels;
}

// An 8-bit RGBA PNG, not interlaced: the artwork script writes no other kind.
Pixels DecodePngFrame(const std::string& image, int size)
{
    std::string compressed;
    for (std::size_t at = 8; at + 12 <= image.size();) {
        const std::uint32_t length = Get32(image, at, true);
        const std::string type = image.substr(at + 4, 4);
        if (type == "IHDR") {
            EXPECT_EQ(Get32(image, at + 8, true), static_cast<std::uint32_t>(size));
            EXPECT_EQ(image.at(at + 16), 8) << "bit depth";
            EXPECT_EQ(image.at(at + 17), 6) << "colour type RGBA";
            EXPECT_EQ(image.at(at + 20), 0) << "interlace";
        } else if (type == "IDAT") {
            compressed += image.substr(at + 8, length);
        }
        at += 12 + length;
    }
    const std::size_t stride = static_cast<std::size_t>(size) * 4;
    std::vector<std::uint8_t> raw((stride + 1) * static_cast<std::size_t>(size));
    uLongf rawLength = static_cast<uLongf>(raw.size());
    EXPECT_EQ(uncompress(raw.data(), &rawLength, reinterpret_cast<const Bytef*>(compressed.data()),
                         static_cast<uLong>(compressed.size())),
              Z_OK);
    EXPECT_EQ(rawLength, raw.size());

    Pixels rgba;
    std::vector<std::uint8_t> previous(stride, 0);
    for (int row = 0; row < size; ++row) {
        const std::uint8_t filter = raw[static_cast<std::size_t>(row) * (stride + 1)];
        std::vector<std::uint8_t> line(raw.begin() + static_cast<std::ptrdiff_t>(row * (stride + 1) + 1),
                                       raw.begin() + static_cast<std::ptrdiff_t>((row + 1) * (stride + 1)));
        for (std::size_t i = 0; i < stride; ++i) {
            const int left = i >= 4 ? line[i - 4] : 0;
            const int up = previous[i];
            const int upLeft = i >= 4 ? previous[i - 4] : 0;
            int predicted = 0;
            switch (filter) {
            case 1:
                predicted = left;
                break;
            case 2:
                predicted = up;
                break;
            case 3:
                predicted = (left + up) / 2;
                break;
            case 4: {
                const int p = left + up - upLeft;
                const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
                predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
                break;
            }
            default:
                break;
            }
            line[i] = static_cast<std::uint8_t>(line[i] + predicted);
        }
        rgba.insert(rgba.end(), line.begin(), line.end());
        previous = line;
    }
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        std::swap(rgba[i], rgba[i + 2]); // RGBA to BGRA
    return rgba;
}

// The colour bitmap of an icon, as 32-bit pixels, top row first.
Pixels IconPixels(HICON icon, int& width, int& height)
{
    ICONINFO info{};
    if (!::GetIconInfo(icon, &info))
        return {};
    BITMAP bitmap{};
    ::GetObjectA(info.hbmColor, sizeof bitmap, &bitmap);
    width = bitmap.bmWidth;
    height = bitmap.bmHeight;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    Pixels pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    HDC screen = ::GetDC(nullptr);
    ::GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(height), pixels.data(), &format, DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    return pixels;
}

std::string Resource(HMODULE module, LPCSTR name, LPCSTR type)
{
    HRSRC found = ::FindResourceA(module, name, type);
    if (found == nullptr)
        return {};
    HGLOBAL loaded = ::LoadResource(module, found);
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    return bytes != nullptr ? std::string(static_cast<const char*>(bytes), ::SizeofResource(module, found)) : "";
}

class IconOfBuild : public ::testing::TestWithParam<const char*> {};

TEST_P(IconOfBuild, EverySizeLoadsWithTheSourcePixels)
{
    const std::string exe = BinDir() + "\\" + GetParam();
    if (!Exists(exe))
        GTEST_SKIP() << "not built here: " << exe;
    std::string source = "Z:" BOOT_SOURCE_DIR "/res/setup.ico";
    for (char& c : source)
        if (c == '/')
            c = '\\';
    const std::vector<SourceFrame> frames = ReadIconFile(source);
    ASSERT_EQ(frames.size(), 8u);

    HMODULE module = ::LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << ::GetLastError();
    std::string group = Resource(module, MAKEINTRESOURCEA(IDR_MAINFRAME), MAKEINTRESOURCEA(14)); // RT_GROUP_ICON
    ASSERT_FALSE(group.empty());
    EXPECT_EQ(Get16(group, 4), frames.size()) << "the group lists every size";

    for (const SourceFrame& frame : frames) {
        SCOPED_TRACE(std::to_string(frame.size) + " pixels");
        const int id = ::LookupIconIdFromDirectoryEx(reinterpret_cast<PBYTE>(group.data()), TRUE, frame.size,
                                                     frame.size, LR_DEFAULTCOLOR);
        ASSERT_NE(id, 0);
        std::string image = Resource(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3)); // RT_ICON
        ASSERT_FALSE(image.empty());
        // PNG frames from 20 pixels up, a bitmap for 16, as in the source.
        EXPECT_EQ(IsPng(image), frame.size >= 20);
        EXPECT_EQ(IsPng(image), IsPng(frame.image));

        HICON icon = ::CreateIconFromResourceEx(reinterpret_cast<PBYTE>(image.data()), static_cast<DWORD>(image.size()),
                                                TRUE, 0x00030000, frame.size, frame.size, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << ::GetLastError();
        int width = 0, height = 0;
        const Pixels shown = IconPixels(icon, width, height);
        ::DestroyIcon(icon);
        EXPECT_EQ(width, frame.size);
        EXPECT_EQ(height, frame.size);
        const Pixels expected =
            IsPng(frame.image) ? DecodePngFrame(frame.image, frame.size) : DecodeBitmapFrame(frame.image, frame.size);
        ASSERT_EQ(shown.size(), expected.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < shown.size(); i += 4)
            differing += std::memcmp(&shown[i], &expected[i], 4) != 0;
        EXPECT_EQ(differing, 0u) << "pixels that differ from the source";
        // A corner of the rounded tile is clear, its middle opaque: the frame
        // holds a picture, not an empty or filled square.
        EXPECT_EQ(shown[3], 0);
        EXPECT_EQ(shown[(static_cast<std::size_t>(frame.size) / 2 * static_cast<std::size_t>(frame.size) +
                         static_cast<std::size_t>(frame.size) / 2) *
                            4 +
                        3],
                  255);
    }
    ::FreeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(Builds, IconOfBuild, ::testing::Values("setup.exe", "..\\i686\\setup.exe"));

} // namespace
