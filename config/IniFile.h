// The parts of the INI look-up that need no file of their own: reading and
// splitting the reader's key-name list, and the setup data file's attribute rule.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace IniFile {

// The names of a key-name list as the reader returns it: `length` characters,
// each name followed by a NUL; an empty name ends the list.
std::vector<std::string> SplitKeyNames(const char* list, std::size_t length);

// Every key name of `section` in `file`, in file order. The reader cuts a list
// that does not fit its buffer without failing, so the buffer starts at
// `firstSize` and grows until the whole list fits.
std::vector<std::string> ReadKeyNames(const std::string& section, const std::string& file, DWORD firstSize = 4096);

// A WARNING naming the file when Windows' profile reader will not read it as
// written: bytes above 127 without a byte-order mark (read through the ANSI
// code page), or a UTF-8 mark (not honoured). ASCII, and UTF-16 with its mark,
// are read as written. Nothing is logged for a file that cannot be opened.
void CheckEncoding(const std::string& file);

// The text that follows the tag when the setup data file's attribute word
// rejects the file, or nullptr when the file is usable. Only an exact match
// rejects: hidden and archive together is usable.
const char* SetupDataRejection(DWORD attributes);

} // namespace IniFile
