#include "win/ProgressBar.h"

#include "win/SystemLibrary.h"

namespace win {

bool ProgressBar::RegisterControlClass()
{
    // The window classes live in the library: it stays loaded while any
    // dialog may still be made, that is, for the rest of the process.
    static DWORD loadError = ERROR_SUCCESS;
    static const Module commonControls = LoadSystemLibrary("comctl32.dll", loadError);
    if (!commonControls.IsLoaded()) {
        ::SetLastError(loadError);
        return false;
    }

    using InitCommonControlsExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    using InitCommonControlsFn = void(WINAPI*)();
    if (auto initEx = commonControls.Proc<InitCommonControlsExFn>("InitCommonControlsEx")) {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof controls;
        controls.dwICC = ICC_PROGRESS_CLASS;
        return initEx(&controls) != FALSE;
    }
    const DWORD exError = ::GetLastError();
    // The oldest libraries have only the call that registers every class.
    if (auto init = commonControls.Proc<InitCommonControlsFn>("InitCommonControls")) {
        init();
        return true;
    }
    ::SetLastError(exError);
    return false;
}

} // namespace win
