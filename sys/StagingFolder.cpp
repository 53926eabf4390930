#include "sys/StagingFolder.h"

#include <windows.h>

#include "log/Logger.h"
#include "win/TreeSecurity.h"

namespace EnvCalls {

namespace {

// Generic read and execute of a file, list and traverse of a folder.
constexpr char kReadExecute[] = "0x1200a9";

} // namespace

CreateHeldFolderFn g_createHeldFolder = win::CreateHeldFolder;
TokenFactsFn g_tokenFacts = win::CurrentTokenFacts;
VolumeKeepsSecurityFn g_volumeKeepsSecurity = win::VolumeKeepsSecurity;

std::string StagingFolderSecurity(const win::TokenFacts& token)
{
    // OICI: every file and folder made inside inherits the entry.
    if (token.elevated) {
        std::string sddl = "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
        if (!token.userSid.empty())
            sddl += std::string("(A;OICI;") + kReadExecute + ";;;" + token.userSid + ")";
        sddl += std::string("(A;OICI;") + kReadExecute + ";;;OW)";
        return sddl;
    }
    // A user the run cannot name keeps what the temp folder gives it.
    if (token.userSid.empty())
        return std::string();
    return "D:P(A;OICI;FA;;;" + token.userSid + ")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
}

unsigned long MakeStagingFolder(const std::string& path, const win::TokenFacts& token, win::Handle& held)
{
    const std::string sddl = StagingFolderSecurity(token);
    const unsigned long made = g_createHeldFolder(path, sddl, held);
    // A token that may not give Administrators the folder (a service's own
    // account) keeps its default owner; the entries stay as they are.
    if (made == ERROR_INVALID_OWNER && sddl.compare(0, 4, "O:BA") == 0)
        return g_createHeldFolder(path, sddl.substr(4), held);
    return made;
}

bool HandBackStagingFolder(HANDLE folder, const std::string& path, const win::TokenFacts& token)
{
    if (token.userSid.empty()) {
        Logger::Warning("EnvCalls::HandBackStagingFolder::the user cannot be named; the folder stays as it is", path);
        return false;
    }
    // A folder's entries are inherited by what is made in it later; a file's
    // would mean nothing.
    const std::string folderSddl = StagingFolderSecurity({false, token.userSid});
    std::string fileSddl = folderSddl;
    for (std::size_t at = fileSddl.find("OICI"); at != std::string::npos; at = fileSddl.find("OICI"))
        fileSddl.erase(at, 4);
    const win::TreeSecurityResult result = win::SetTreeDacl(folder, folderSddl, fileSddl);
    for (const win::TreeSecurityFailure& failure : result.failures)
        Logger::Warning("EnvCalls::HandBackStagingFolder::security not handed back for " +
                            (failure.path.empty() ? path : path + "\\" + failure.path),
                        std::to_string(failure.error));
    Logger::Info("EnvCalls::HandBackStagingFolder::the user's full control of " + path,
                 std::to_string(result.objects) + " objects");
    return result.failures.empty();
}

} // namespace EnvCalls
