// The unpack folder as the file system takes it: in full, with the long-path
// prefix ("\\?\", or "\\?\UNC\" for a share) and no trailing backslash.
#pragma once

#include <cstddef>
#include <string_view>

namespace runtimestub {

struct FullPath {
    std::size_t length = 0;  // 0 on failure
    std::size_t rootEnd = 0; // where the names below the drive or share begin
};

// The folder (UTF-8) in full into out, which holds kPathChars wide characters.
FullPath FullTarget(std::string_view folder, wchar_t* out);

} // namespace runtimestub
