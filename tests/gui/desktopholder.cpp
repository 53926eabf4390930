// desktopholder.exe
// Keeps Wine's desktop up for as long as it runs: one hidden window on it and
// a message loop that waits. Wine closes its desktop a second after the last
// program with a thread on it has gone, and starts it again for the next
// window; a Windows session's desktop never goes away. The test runs start
// this once Wine's session has booted, so that dialogs are never made while
// the desktop comes and goes (the developer's guide says what was seen). It
// ends with the session's server (wineserver -k).
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ::DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "BootDesktopHolder";
    if (::RegisterClassA(&windowClass) == 0)
        return 1;
    // No caption and never shown: the tests look for windows by caption, and
    // only for visible ones.
    if (::CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                          nullptr) == nullptr)
        return 1;
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0)
        ::DispatchMessageA(&message);
    return 0;
}
