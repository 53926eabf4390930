// Making a folder with its missing parents, in a wide path buffer.
#pragma once

#include <windows.h>

#include <cstddef>

namespace runtimestub {

// Creates path[0..length) and its missing parents from position `from` on
// (everything before it exists). The buffer is changed and restored.
bool MakeFolders(wchar_t* path, std::size_t from, std::size_t length, DWORD& error);

} // namespace runtimestub
