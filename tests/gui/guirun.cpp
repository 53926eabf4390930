// guirun.exe <exit code file>
// Runs the command line in the environment variable GUIRUN_CMD exactly as
// written, waits for it, and writes its full 32-bit exit code (signed decimal)
// to the file. The GUI tests drive setup.exe through it from Linux, where only
// the low 8 bits of a Windows exit code arrive. GUIRUN_USERPROFILE, when set,
// becomes the command's USERPROFILE (Wine sets its own for every program).
#include <windows.h>

#include <cstdio>
#include <string>

#include "win/Handle.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: guirun <exit code file>  (command line in GUIRUN_CMD)\n");
        return 2;
    }
    char command[32768] = {};
    if (::GetEnvironmentVariableA("GUIRUN_CMD", command, sizeof command) == 0) {
        std::fprintf(stderr, "GUIRUN_CMD is not set\n");
        return 2;
    }
    char profile[32768] = {};
    if (::GetEnvironmentVariableA("GUIRUN_USERPROFILE", profile, sizeof profile) != 0)
        ::SetEnvironmentVariableA("USERPROFILE", profile);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        std::fprintf(stderr, "CreateProcess failed: %lu\n", ::GetLastError());
        return 3;
    }
    win::Handle process(info.hProcess);
    win::Handle thread(info.hThread);
    DWORD code = 0;
    if (::WaitForSingleObject(process.Get(), INFINITE) != WAIT_OBJECT_0 || !::GetExitCodeProcess(process.Get(), &code))
        return 4;
    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr)
        return 5;
    std::fprintf(out, "%ld\n", static_cast<long>(static_cast<int>(code)));
    std::fclose(out);
    return 0;
}
