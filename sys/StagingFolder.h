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

// What the run's token says of it (win::CurrentTokenFacts), and whether the
// volume of a held folder keeps security (win::VolumeKeepsSecurity): tests
// put answers here that Wine cannot give.
using TokenFactsFn = win::TokenFacts (*)();
extern TokenFactsFn g_tokenFacts;
using VolumeKeepsSecurityFn = bool (*)(HANDLE folder);
extern VolumeKeepsSecurityFn g_volumeKeepsSecurity;

// After a failed elevated run, before it ends: the held staging folder
// (`path` names it in the log) and everything in it get the security a run
// that is not elevated gives its folder, the user's full control, so that the
// user can look inside and remove it. Through handles only, children first and
// the folder last (win::SetTreeDacl). Every object that keeps its old security
// is logged with a WARNING; false when any did, or the user cannot be named.
bool HandBackStagingFolder(HANDLE folder, const std::string& path, const win::TokenFacts& token);

} // namespace EnvCalls
