// setupbrand's command line: options as --name value or --name=value, then the
// program to brand and the file to write. Every text is checked here, before
// any file is read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Brand.h"

namespace setupbrand {

struct BrandArgs {
    bool help = false;
    bool version = false;
    std::string problem; // bad usage: what is wrong
    std::string splashPath;
    std::string iconPath;
    std::string sealDepot; // --seal: the depot whose manifest to write
    std::string input;
    std::string output;
    BrandInputs inputs; // texts and version; the pictures are read by the caller
};

// The arguments after the program's name.
BrandArgs ParseBrandArgs(const std::vector<std::string>& args);

// Empty when `folder` (UTF-8) is a relative path of plain names, separated by
// single backslashes: no drive, no leading or trailing backslash, no "." or
// "..", no character that Windows does not allow in a name, no name ending in
// a dot or blank, no device name (CON, NUL, COM1, ...). Else why not.
std::string CheckLogFolder(std::string_view folder);

} // namespace setupbrand
