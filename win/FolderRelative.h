// Files and folders made and opened relative to a folder held by handle: one
// name per call, never a path, so that nothing above the held folder and no
// link on the way can lead the call elsewhere.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "win/Handle.h"

namespace win {

// What the held folder needs to open the name inside it.
enum class Entry {
    kFolder, // a folder
    kFile,   // a file
};

// Makes a new folder of that name inside the held folder and opens it in the
// same call. The handle lists and traverses it, reads its attributes and
// shares it for reading and writing but not for deletion: while it is open,
// no other process renames or deletes it. ERROR_SUCCESS, ERROR_ALREADY_EXISTS
// when anything of that name is there, or the system's error code.
unsigned long MakeFolderIn(HANDLE parent, const std::string& name, Handle& held);

// Opens what is there of that name inside the held folder without following a
// link or junction at the name, held as MakeFolderIn holds a folder (kFolder),
// or for reading and changing its attributes (kFile). ERROR_DIRECTORY for a
// file where a folder was asked, ERROR_ACCESS_DENIED for a folder where a file
// was asked.
unsigned long OpenIn(HANDLE parent, const std::string& name, Entry entry, Handle& held);

// Makes a new file of that name inside the held folder, opened for writing
// and shared with nobody; the handle may also delete the file, rename it and
// set its attributes and times. ERROR_ALREADY_EXISTS when the name is taken.
unsigned long CreateFileIn(HANDLE folder, const std::string& name, Handle& file);

// Opens the file of that name inside the held folder, without following a
// link at the name, for reading, shared for reading only: while it is open
// nobody writes, renames or deletes it, and a program started from it reads
// what the handle reads (and may open itself for reading).
unsigned long HoldFileIn(HANDLE folder, const std::string& name, Handle& held);

// Renames the open file to that name inside the held folder, replacing what
// is there of that name (a file, or a link itself, never what it leads to).
unsigned long RenameInto(HANDLE file, HANDLE folder, const std::string& name);

// Deletes the open file once its last handle is closed.
unsigned long DeleteOnClose(HANDLE file);

} // namespace win
