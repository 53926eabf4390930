// A new DACL for a held folder and everything in it, set through handles only.
// Rewriting security by path would follow whatever link another program puts
// on the way; here every child is opened relative to its held parent and
// without following a link, and a link gets its own DACL and is not entered.
#pragma once

#include <windows.h>

#include <aclapi.h>

#include <string>
#include <vector>

namespace win {

// How a DACL is set; tests put one here that records the calls (Wine neither
// keeps nor enforces a DACL, so what was asked is all a test can see).
using SetSecurityInfoFn = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL);
extern SetSecurityInfoFn g_setSecurityInfo;

// One object that kept its old DACL: its path below the top ("" for the top
// itself) and the system's error code.
struct TreeSecurityFailure {
    std::string path;
    unsigned long error = 0;
};

struct TreeSecurityResult {
    unsigned long objects = 0; // objects whose DACL was set
    std::vector<TreeSecurityFailure> failures;
};

// Sets the protected DACL of `folderSddl` on every folder and `fileSddl` on
// every file below the held folder `top` (any access), then on `top` itself:
// a folder's children always before the folder, so that nobody can change
// what is inside a folder before its own walk is over. An object that cannot
// be opened, listed or set is noted, and the walk goes on.
TreeSecurityResult SetTreeDacl(HANDLE top, const std::string& folderSddl, const std::string& fileSddl);

} // namespace win
