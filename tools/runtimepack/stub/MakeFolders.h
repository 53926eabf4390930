// Folders and files made relative to a held folder, one name per call, and
// the unpack target itself, made with its missing parents and held.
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

// The path the handle reaches, links resolved, into `out` (kPathChars wide
// characters); its length, 0 when the system cannot tell.
std::size_t FinalPath(HANDLE handle, wchar_t* out);

// Whether `final` (what FinalPath said of a handle) is `above`, a backslash and
// `name`, letters compared without case. Where Wine shows a Linux link as a
// plain folder or file, the path its handle reaches is what tells.
bool Reaches(const wchar_t* final, std::size_t finalLength, const wchar_t* above, std::size_t aboveLength,
             const wchar_t* name, std::size_t nameLength);

// Opens or makes `name` (one level, no separator) in the held folder `parent`
// (NtCreateFile relative to it, the name's own reparse point opened, never
// followed). `made` says whether this call made it. INVALID_HANDLE_VALUE and
// the system's error code on failure (ERROR_ALREADY_EXISTS for FILE_CREATE
// when something of that name is there).
HANDLE CreateBelow(HANDLE parent, const wchar_t* name, std::size_t length, ACCESS_MASK access, ULONG share,
                   ULONG disposition, ULONG options, DWORD& error, bool& made);

// What a folder is held with: it is listed and traversed, read and written by
// others, but not renamed or deleted while it is held.
inline constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// The folder `name` in the held folder `parent`, made now or there already as
// a plain folder: no reparse point, and reaching `above`, a backslash and
// `tail` (its parent's final path and its own name, or the target's final
// path and the folders from it). A link there fails with kLinkInTheWay.
// `share` is how others may use it while it is held.
HANDLE HoldFolder(HANDLE parent, const wchar_t* name, std::size_t length, const wchar_t* above, std::size_t aboveLength,
                  const wchar_t* tail, std::size_t tailLength, ULONG share, DWORD& error);

// The unpack target path[0..length) (a full \\?\ path), made with its missing
// parents from `from` on, and held. The folders above it are the caller's and
// are made by path; the target itself is made or opened relative to its held
// parent and must be no link. The buffer is changed and restored.
HANDLE MakeTarget(wchar_t* path, std::size_t from, std::size_t length, DWORD& error);

} // namespace runtimestub
