// Folders and files opened through the folder above them: the kernel's create
// call with a folder handle as its root, so that the name is looked up in that
// very folder, wherever it stands now, and never through a path that another
// program could change meanwhile. Used where a run holds a folder and makes or
// opens what lies in it.
#pragma once

#include <windows.h>

#include <string>

#include "win/Handle.h"

namespace win {

// How a folder opened through its parent is shared with other programs.
enum class FolderSharing {
    kPassing, // read, write and delete: a level passed through on the way
    kHeld,    // read and write only: while the handle is open, the folder is
              // neither renamed nor deleted
};

// Opens the folder `name` (one name, no backslash) inside the folder `parent`,
// made now when missing and `make` is set. With `followLink` unset a link,
// junction or mount point at the name is opened itself, not where it leads.
// The handle lists, traverses and reads the folder's attributes and security.
// ERROR_SUCCESS or the system's error code (ERROR_DIRECTORY for a file there).
unsigned long OpenFolderAt(HANDLE parent, const std::string& name, bool make, bool followLink, FolderSharing sharing,
                           Handle& folder);

// Opens the file `name` inside the folder for appending: the file that is
// there, or a new one made now. Nothing is made where a link at the name
// points: a new file is made only where no name is, links included. A link at
// the name is opened itself where the system shows links (not under Wine,
// where a Linux link leads to its target, and the caller must look where the
// handle reaches). Shared for reading and writing. ERROR_SUCCESS or the
// system's error code.
unsigned long OpenFileToAppendAt(HANDLE folder, const std::string& name, Handle& file);

// A drive or share root ("C:\", "\\server\share\"), opened as the first level
// of a walk down through OpenFolderAt.
Handle OpenRootFolder(const std::string& root);

// True when Administrators or SYSTEM own what the handle (opened with
// READ_CONTROL) reaches.
bool OwnedByAdministratorsOrSystem(HANDLE handle);

// Turns on the process's redirection trust policy where the system has it:
// links and junctions that a non-administrator made are no longer followed by
// this process. Looked up at run time (older systems lack it); a failure
// changes nothing.
void EnforceRedirectionTrust();

} // namespace win
