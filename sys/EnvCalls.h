// Small questions put to the operating system and the environment. Every routine
// is a stateless free function; a failure is logged where noted and gives an
// empty text or 0. Nothing here throws or shows a message.
#pragma once

#include <cstdint>
#include <string>

#include <windows.h>
// winbase.h still defines GetFreeSpace as a 16-bit compatibility macro.
#undef GetFreeSpace

namespace EnvCalls {

// --- Temp folder (used by the option parsing) ---
// TMP, else TEMP, created with its parents; empty when it is not a usable folder.
std::string GetTemp();

// --- Log location and time texts ---
// USERPROFILE + "\AppData\Local\" (Windows 6 and later) or
// "\Local Settings\Application Data\" (older, or unknown) + "Vorn\VornTeldar".
std::string GetAppDataDir();
// Folder rule of GetAppDataDir for a given Windows major version (0 = unknown).
std::string AppDataDirFor(const std::string& userProfile, double majorVersion);
// Program name, "_", time stamp, ".log".
std::string GetLogFileName();
// "%d-%d-%d-%d.%d.%d": year, month, day, hour, minute, second, none padded.
std::string GetTimeStamp();
// The local time in asctime's layout with a zero-padded day, and a line feed.
std::string GetTimeText();
// 1 major, 2 minor, 3 service-pack major, 4 service-pack minor (else 1); 0 on failure.
double GetWinVerNum(int selector);
// The running executable's file name without folder and extension.
std::string GetAppName();

// --- Environment queries ---
std::int64_t GetFreeSpace(const std::string& path);
std::string GetOs();
std::string GetCurrentDir();
std::string GetModuleDir();
std::string QuotePath(const std::string& path);
// Creates the folder with every missing parent; true when it is there
// afterwards (made now, or already existing).
bool MakeFolderWithParents(const std::string& path);
std::string ToBackslashes(const std::string& text);

// --- The decisions behind GetFreeSpace and GetOs, apart from the system calls ---
// GetDiskFreeSpaceExA's shape; GetFreeSpaceWith uses the older cluster query when
// it is null.
using DiskFreeSpaceExFn = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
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
