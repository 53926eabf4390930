// Folders on disk: the one routine that makes a folder with its parents.
#pragma once

#include <string>

namespace win {

// Creates the folder with every missing parent; true when it is there
// afterwards (made now, or already existing).
bool MakeFolderWithParents(const std::string& path);

} // namespace win
