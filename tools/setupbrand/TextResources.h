// The texts a program's resources hold, changed in place: the dialog's
// caption, a string table entry, the version resource's texts and product
// version. All texts are UTF-16, as resources hold them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "Bytes.h"

namespace setupbrand {

// Strict UTF-8 to UTF-16: false for bytes that are not well-formed UTF-8
// (overlong forms, encoded surrogates, past U+10FFFF, cut sequences).
bool Utf8ToUtf16(std::string_view text, std::u16string& out);

// The caption of an extended dialog template replaced; the controls keep their
// bytes (they stay 4-aligned). Empty on success, else what is wrong.
std::string SetDialogCaption(Bytes& dialog, const std::u16string& caption);

// The caption that an extended dialog template holds.
std::string GetDialogCaption(const Bytes& dialog, std::u16string& caption);

// Entry `index` (0 to 15) of a string table block set to text; an empty block
// is one of 16 empty entries. Empty on success, else what is wrong.
std::string SetStringTableEntry(Bytes& block, unsigned index, const std::u16string& text);

// Entry `index` of a string table block.
std::string GetStringTableEntry(const Bytes& block, unsigned index, std::u16string& text);

// What changes in a version resource: texts by name (CompanyName, ...) in
// every string table of it, and the product version's numbers when set.
struct VersionChanges {
    std::map<std::u16string, std::u16string> texts;
    bool setProductVersion = false;
    std::array<std::uint16_t, 4> productVersion{};
};

std::string ChangeVersionResource(Bytes& resource, const VersionChanges& changes);

// The texts of the version resource's first string table, and its fixed
// product version's four numbers, for tests and checks.
std::string ReadVersionResource(const Bytes& resource, std::map<std::u16string, std::u16string>& texts,
                                std::array<std::uint16_t, 4>& productVersion);

} // namespace setupbrand
