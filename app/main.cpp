// Entry point of setup.exe.
#include <windows.h>

#include "app/StartupApp.h"
#include "win/FolderAt.h"
#include "win/HeldFolder.h"
#include "win/Utf.h"

namespace {

// An elevated setup program usually starts from a Downloads folder, where a
// planted DLL would otherwise be loaded into it: search System32 only. The call
// is looked up at run time because older Windows lacks it. This comes too late
// for the import table, which the loader resolves before WinMain: it holds only
// known DLLs (scripts/check-imports.sh), and the common controls and the window
// manager are loaded at run time from the system folder (win/SystemLibrary.h,
// win/LateCall.h).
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

// The wide entry point (linked with -municode): the C runtime takes the argument
// text from GetCommandLineW, so it reaches the program exactly as it was given,
// and it is held as UTF-8 from here on.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR argumentText, int)
{
    RestrictDllSearch();
    // Elevated, the run follows no link or junction that a user made, where
    // the system can refuse them for the whole process (the log's folder and
    // the staging folder check what they go through in any case).
    if (win::CurrentTokenFacts().elevated)
        win::EnforceRedirectionTrust();
    const std::string text = win::ToUtf8(argumentText != nullptr ? argumentText : L"");
    return theApp.Run(text.c_str());
}
