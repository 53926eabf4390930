// Resource identifiers of setup.exe.
#pragma once

#define IDR_MAINFRAME 128 // program icon (group)
#define IDB_SPLASH 129    // splash bitmap, and the picture control showing it
#define IDD_STARTUP_DIALOG 132
#define IDC_PROGRESS 1001

// String table entries.
#define IDS_CAPTION_NOSPACE 1
#define IDS_NO_ARGUMENT 2
#define IDS_JAVA_MISSING 3
#define IDS_ALREADY_RUNNING 4
#define IDS_PLATFORM_UNSUPPORTED 5
#define IDS_FILE_MISSING 6
#define IDS_DATA_FILE_MISSING 7
#define IDS_LAUNCHER_ERROR 8
#define IDS_USAGE 9
#define IDS_NO_SPACE 10
#define IDS_NO_MEMORY 11
// Entry 12 stays empty: message code -106 selects it and shows nothing.
#define IDS_HELP 13       // the options, shown for /?
#define IDS_LOG_FOLDER 14 // the log's folder under the user's application data
