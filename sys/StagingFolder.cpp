#include "sys/StagingFolder.h"

namespace EnvCalls {

namespace {

// Generic read and execute of a file, list and traverse of a folder.
constexpr char kReadExecute[] = "0x1200a9";

} // namespace

CreateHeldFolderFn g_createHeldFolder = win::CreateHeldFolder;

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
    return g_createHeldFolder(path, StagingFolderSecurity(token), held);
}

} // namespace EnvCalls
