// Folders and files held by handle: a folder made and opened in one call with
// the security it is given, the path a handle really reaches, and what the
// handle shows of links. Used where an elevated program works in a place that
// others may write.
#pragma once

#include <windows.h>

#include <string>

#include "win/Handle.h"

namespace win {

// The kernel's own name of a full path: "\??\C:\x" for a drive path,
// "\??\UNC\server\share\x" for a share, "\??\" + the rest for "\\?\" and
// "\\.\" paths; empty for anything else (relative, drive-relative).
std::wstring NtPathOf(const std::wstring& fullPath);

// Makes a new folder and opens it in the same call (NtCreateFile with
// FILE_CREATE, looked up in ntdll at run time), so that nothing can stand in
// its place between the two. The folder gets the security descriptor given as
// SDDL (empty: the default one inherited from its parent). The handle lists and
// traverses the folder and shares it for reading and writing but not for
// deletion: while it is open, no other process renames or deletes the folder.
// ERROR_SUCCESS, or the system's error code (ERROR_ALREADY_EXISTS when
// anything of that name is there already).
unsigned long CreateHeldFolder(const std::string& path, const std::string& sddl, Handle& held);

// The path the handle reaches, links and junctions resolved, in the DOS form
// ("C:\x", "\\server\share\x"); empty when the system cannot tell.
std::string FinalPathOf(HANDLE handle);

// Whether two full paths name the same place, letters compared without case
// as the file system does.
// Ordinal, not core's rule: win knows nothing of core, and system-made paths hold no trailing dots.
bool SamePath(const std::string& a, const std::string& b);

// The long form of a path that exists (no 8.3 short names in it); the path as
// given when the system cannot tell.
std::string LongPathName(const std::string& path);

// Whether the volume of the handle keeps security descriptors (not FAT or
// exFAT); true when the system cannot tell.
bool VolumeKeepsSecurity(HANDLE handle);

// What the run's own token says of it.
struct TokenFacts {
    bool elevated = false; // an administrator's full token
    std::string userSid;   // the user's SID as text ("S-1-5-21-..."); empty when unknown
};
TokenFacts CurrentTokenFacts();

// Opens a path without following a link or junction at its last component
// (FILE_FLAG_OPEN_REPARSE_POINT; backup semantics so that folders open too).
Handle OpenNoFollow(const std::string& path, DWORD access, DWORD share);

// True when the handle's file or folder is a reparse point (link, junction,
// mount point), or when that cannot be told.
bool IsReparsePoint(HANDLE handle);

// The system's ERROR_REPARSE_POINT_ENCOUNTERED, which older headers lack.
inline constexpr unsigned long kLinkInTheWay = 4395;

// Which levels of a folder path below a held folder a walk may make.
enum class FolderMaking {
    kAll,      // every missing level
    kLastOnly, // the last level only, when its parents are there (a failure to
               // make it is no error: the copy pass makes the chain later)
    kNone,     // none: the levels that are there are checked, up to the first
               // that is not
};

} // namespace win
