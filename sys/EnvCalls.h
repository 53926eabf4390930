// Small questions put to the operating system and the environment. Every routine
// is a stateless free function; a failure is logged where noted and gives an
// empty text or 0. Nothing here throws or shows a message. The log's own
// location queries (log/LogLocation.h) share the namespace.
#pragma once

#include <cstdint>
#include <string>

#include <windows.h>
// winbase.h still defines GetFreeSpace as a 16-bit compatibility macro.
#undef GetFreeSpace

#include "log/LogLocation.h"
#include "win/Folder.h"

namespace EnvCalls {

// --- Temp folder (where the run settles its temp location) ---
// TMP, else TEMP, created with its parents; empty when it is not a usable folder.
std::string GetTemp();

// --- Environment queries ---
std::int64_t GetFreeSpace(const std::string& path);
std::string GetOs();
std::string GetCurrentDir();
std::string GetModuleDir();
std::string QuotePath(const std::string& path);
// The folder routine of the Win32 layer, under the name the callers know.
using win::MakeFolderWithParents;
std::string ToBackslashes(const std::string& text);
// True when the file opens for reading (others may read and write it): the
// test the run makes of its launch configuration and of the runtime package.
bool OpensForReading(const std::string& path);

// --- The decisions behind GetFreeSpace and GetOs, apart from the system calls ---
// GetDiskFreeSpaceExW's shape; GetFreeSpaceWith uses the older cluster query when
// it is null.
using DiskFreeSpaceExFn = BOOL(WINAPI*)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
std::int64_t GetFreeSpaceWith(const std::string& path, DiskFreeSpaceExFn freeSpaceEx);

// What GetOs learnt, step by step; later answers only count when the earlier
// steps succeeded.
struct OsProbe {
    bool kernelFound = false;
    bool queryExported = false;
    bool queryOk = false;
    bool underWow64 = false;
};
// The platform code and the information record to write (empty tag: none).
struct OsAnswer {
    std::string code;
    std::string tag;
    std::string value;
};
OsAnswer DecideOs(const OsProbe& probe);

} // namespace EnvCalls
