// Failures that the user must see: a fixed text from the string table, shown in
// a plain "Error" box unless "-nomessage" was given, and always logged.
#pragma once

#include <string>

// Suppresses message boxes; set once per run, by "-nomessage", and never cleared.
extern unsigned char g_noMessage;

// Selects the text of a message; codes outside the table select the generic
// launcher-error text.
using MessageCode = int;
inline constexpr MessageCode kMsgUsage = -1000;
inline constexpr MessageCode kMsgJavaMissing = -108;
inline constexpr MessageCode kMsgJavaPropertyMissing = -106; // has no text: nothing is shown or logged
inline constexpr MessageCode kMsgNoSpace = -104;
inline constexpr MessageCode kMsgNoMemory = -103;
inline constexpr MessageCode kMsgPlatformUnsupported = -101;
inline constexpr MessageCode kMsgFileMissing = -100;

// The only display kind that may show a box; any other kind only logs.
inline constexpr int kDisplayMessageBox = 100;
inline constexpr int kDisplayLogOnly = 0;

// Shows (kind 100, boxes allowed) and logs the code's text, a blank and extra.
void MessageDisplay(int kind, MessageCode code, const std::string& extra);

// True while a box of MessageDisplay is open, on whichever thread: the startup
// dialog holds its bar still meanwhile, since nothing progresses.
bool MessageBoxOpen();

// The string-table entry that a message code selects.
unsigned MessageEntry(MessageCode code);

// A string-table entry of the program, as UTF-8 (the text inside is UTF-8);
// empty when the entry is missing or empty.
std::string LoadStringText(unsigned entry);

// Shows string-table entry textEntry in a box captioned with entry
// captionEntry (owned by `owner`, a window handle or null; `style` the box's
// MB_ flags) unless "-nomessage" was given, and returns the text.
std::string ShowEntryBox(void* owner, unsigned textEntry, unsigned captionEntry, unsigned style);
