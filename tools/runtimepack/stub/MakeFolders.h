// Making a folder with its missing parents, in a wide path buffer, through no
// link the stub did not make.
#pragma once

#include <windows.h>

#include <cstddef>

namespace runtimestub {

// The system's ERROR_REPARSE_POINT_ENCOUNTERED: a link or junction where the
// package writes. The package runs elevated in a folder others may have
// reached before it: it follows no link it did not make.
constexpr DWORD kLinkInTheWay = 4395;

// What the handle shows of itself: a link (reparse point) or a file with more
// than one name counts as a link.
enum class Shape { Folder, File, Link, Unknown };
Shape ShapeOf(HANDLE handle);

// Creates path[0..length) and its missing parents from position `from` on
// (everything before it exists). Every level that ends at `checkFrom` or
// later must be a plain folder, made now or there already: a link there
// fails with kLinkInTheWay. The buffer is changed and restored.
bool MakeFolders(wchar_t* path, std::size_t from, std::size_t length, DWORD& error, std::size_t checkFrom);

} // namespace runtimestub
