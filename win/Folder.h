// Folders on disk: the one routine that makes a folder with its parents.
#pragma once

#include <string>

namespace win {

// Creates the folder (a full path) with every missing parent, one by one with
// the kernel's own call. 0 when the folder is there afterwards (made now, or a
// folder or anything else of that name already there: a file in the way shows
// when the folder is used); else the system's error code for the step that
// failed: ERROR_PATH_NOT_FOUND for a file where a parent should be,
// ERROR_BAD_PATHNAME for a relative path.
unsigned long MakeFolderChain(const std::string& path);

// True when MakeFolderChain succeeds.
bool MakeFolderWithParents(const std::string& path);

} // namespace win
