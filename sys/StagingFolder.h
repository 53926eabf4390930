// The staging folder's making: a new folder, made and opened in one call, with
// security of its own, and held open from then on. An elevated run stages
// under the user's own temp folder, which every program of the user may write:
// only administrators may change what an elevated run will start.
#pragma once

#include <string>

#include "win/HeldFolder.h"

namespace EnvCalls {

// The security the staging folder is made with, as SDDL. Elevated: owned by
// Administrators, protected from what the temp folder passes on, full control
// for Administrators and SYSTEM, read and execute for the user, and an OWNER
// RIGHTS entry so that whoever comes to own something inside gains no right
// to change its security; everything made inside inherits it. Not elevated:
// the user's own full control (with SYSTEM and Administrators, as the temp
// folder gives them); without the user's SID, the temp folder's own (empty
// text). An elevated run without it leaves the user's entry out.
std::string StagingFolderSecurity(const win::TokenFacts& token);

// How the folder is made: win::CreateHeldFolder; tests put one here that
// records the security it is asked for.
using CreateHeldFolderFn = unsigned long (*)(const std::string& path, const std::string& sddl, win::Handle& held);
extern CreateHeldFolderFn g_createHeldFolder;

// Makes the folder with the security the token calls for and holds it in
// `held`; ERROR_SUCCESS or the system's error code.
unsigned long MakeStagingFolder(const std::string& path, const win::TokenFacts& token, win::Handle& held);

} // namespace EnvCalls
