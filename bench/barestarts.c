/* barestarts.exe: the floor under a quiet run of setup.exe. Starts the same
 * three children a run starts, in order, each waited for: the runtime
 * package's size query ("<package>" -z, its output read through a pipe as the
 * run reads it), its unpack ("<package>" -d "<folder>") into a scratch folder,
 * and the launcher. Nothing else: no log, no list, no copy.
 *   barestarts <package> <unpack folder> <launcher>
 * Exit code 0, or 1 when a child could not be started.
 * Built as a windowed program (-mwindows), as setup.exe is, it has no console
 * of its own: each console child then gets a console of its own, as under
 * setup.exe, and under Wine that is a console host process each (with the
 * desktop process the first one starts). Built as a console program, its
 * children share its console instead and none of that is started. Built
 * with -DBARE_USER32 it also loads user32.dll at its start and asks it the
 * screen's size, as a run that shows its dialog does (a quiet run loads it
 * no longer): under Wine that costs its start and its end a part of a run's
 * time. The benchmark times all three builds. */
#include <windows.h>

#include <stdio.h>

static int Run(const wchar_t* commandLine, int readOutput)
{
    wchar_t line[4096];
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE readEnd = NULL, writeEnd = NULL;
    /* Started as setup.exe starts its children: shown hidden, no other flag. */
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION process;
    lstrcpynW(line, commandLine, 4096);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    if (readOutput) {
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
            return 1;
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags |= STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    if (!CreateProcessW(NULL, line, NULL, NULL, readOutput, 0, NULL, NULL, &startup, &process))
        return 1;
    if (readOutput) {
        /* Read as the run reads it: what the pipe holds, until the child has
         * ended and the pipe is empty. Not until every write end is closed:
         * the child's console host inherits the write end and holds it until
         * it has started up and ended, long after the child. */
        char buffer[512];
        DWORD available = 0, got = 0;
        int ended = 0;
        CloseHandle(writeEnd);
        while (PeekNamedPipe(readEnd, NULL, 0, NULL, &available, NULL)) {
            if (available > 0) {
                if (!ReadFile(readEnd, buffer, available < sizeof buffer ? available : sizeof buffer, &got, NULL))
                    break;
                continue;
            }
            if (ended)
                break;
            ended = WaitForSingleObject(process.hProcess, 10) != WAIT_TIMEOUT;
        }
        CloseHandle(readEnd);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    wchar_t line[4096];
    int failed = 0;
    if (argc != 4)
        return 2;
#ifdef BARE_USER32
    GetSystemMetrics(SM_CXSCREEN);
#endif
    _snwprintf(line, 4096, L"\"%ls\" -z", argv[1]);
    failed |= Run(line, 1);
    CreateDirectoryW(argv[2], NULL);
    _snwprintf(line, 4096, L"\"%ls\" -d \"%ls\"", argv[1], argv[2]);
    failed |= Run(line, 0);
    _snwprintf(line, 4096, L"\"%ls\"", argv[3]);
    failed |= Run(line, 0);
    return failed;
}
