// Entry point of setup.exe.
#include <windows.h>

#include "app/StartupApp.h"

namespace {

// An elevated setup program usually starts from a Downloads folder, where a
// planted DLL would otherwise be loaded into it: search System32 only. The call
// is looked up at run time because older Windows lacks it. This comes too late
// for the import table, which the loader resolves before WinMain: it holds only
// known DLLs (scripts/check-imports.sh), and the common controls are loaded at
// run time from the system folder (win/SystemLibrary.h).
void RestrictDllSearch()
{
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr)
        return;
    auto setDirectories = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDirectories != nullptr)
        setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR argumentText, int)
{
    RestrictDllSearch();
    return theApp.Run(argumentText);
}
