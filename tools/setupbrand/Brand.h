// Branding a built setup.exe: its splash picture, icon, captions, log folder
// and version texts replaced in its resources, and nothing else changed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Bytes.h"

namespace setupbrand {

// The program's resource numbers (res/resource.h holds them for its build).
inline constexpr std::uint16_t kIconGroupId = 128;
inline constexpr std::uint16_t kSplashId = 129;
inline constexpr std::uint16_t kDialogId = 132;
inline constexpr unsigned kBoxCaptionEntry = 1;
inline constexpr unsigned kLogFolderEntry = 14;
inline constexpr std::uint16_t kVersionId = 1;
// The language new string table blocks are written in: the program's own.
inline constexpr std::uint16_t kLanguageEnglishUs = 0x409;

// What to change; unset parts stay as the program has them. Texts are UTF-16.
struct BrandInputs {
    std::optional<Bytes> splashBmp; // the BMP file's bytes
    std::optional<Bytes> iconIco;   // the ICO file's bytes
    std::optional<std::u16string> caption;
    std::optional<std::u16string> boxCaption;
    std::optional<std::u16string> logFolder;
    std::optional<std::u16string> company;
    std::optional<std::u16string> product;
    std::optional<std::u16string> description;
    std::optional<std::u16string> copyright;
    // X.Y.Z or X.Y.Z.W: the fixed version's four numbers (W is 0 for three)
    // and how many were given, which the version text shows.
    std::optional<std::array<std::uint16_t, 4>> productVersion;
    unsigned productVersionParts = 3;
    // The depot's seal manifest, made for a program of the name sealProgram.
    std::optional<Bytes> sealManifest;
    std::string sealProgram;
};

// The branded program's bytes for the program's bytes. Empty on success, else
// what is wrong, starting with the file it concerns ("setup.exe: ...",
// "splash: ...", "icon: ...", "seal: ...").
std::string BrandProgram(const Bytes& program, const BrandInputs& inputs, Bytes& branded);

} // namespace setupbrand
