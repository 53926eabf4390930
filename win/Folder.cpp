#include "win/Folder.h"

#include <windows.h>

#include <shlobj.h>

namespace win {

bool MakeFolderWithParents(const std::string& path)
{
    // The shell call answers ERROR_FILE_EXISTS or ERROR_ALREADY_EXISTS when
    // something is there already; both mean ready as far as the callers go.
    const int rc = ::SHCreateDirectoryExA(nullptr, path.c_str(), nullptr);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_EXISTS || rc == ERROR_ALREADY_EXISTS;
}

} // namespace win
