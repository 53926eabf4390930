// Where the log lives and how its time texts look. The log finds its own place
// (the program's name, the Windows version, the user's profile), so these
// queries sit in the log's layer; they keep the environment queries' namespace,
// whose name their records carry.
#pragma once

#include <string>

namespace EnvCalls {

// USERPROFILE + "\AppData\Local\" (Windows 6 and later) or
// "\Local Settings\Application Data\" (older, or unknown) + the log folder: the
// string table's entry IDS_LOG_FOLDER, "Vorn\VornTeldar" unless the program
// was branded (setupbrand --log-folder).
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

} // namespace EnvCalls
