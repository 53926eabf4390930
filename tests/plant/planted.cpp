// A stand-in for a DLL that someone dropped beside setup.exe in a download
// folder under the name of a system DLL. Loading it is the fault the tests look
// for: on attach it writes "<its own path>.loaded" beside itself. Its exports
// carry the names the program could look for, and do nothing.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    char path[MAX_PATH + 16] = {};
    const DWORD length = ::GetModuleFileNameA(instance, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return TRUE;
    ::lstrcatA(path, ".loaded");
    HANDLE marker = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker != INVALID_HANDLE_VALUE)
        ::CloseHandle(marker);
    return TRUE;
}

// A planted library that answers like the real one would only hide the fault;
// this one refuses, so a program that uses it fails where the tests can see it.
extern "C" BOOL WINAPI PlantedInitCommonControlsEx(const void*)
{
    return FALSE;
}
extern "C" void WINAPI PlantedInitCommonControls() {}
