#include "win/LateCall.h"

#include "win/SystemLibrary.h"

namespace win {

void* LateProc(const char* dll, const char* name)
{
    // Loaded again for each call that is looked up, which only counts the
    // library once more: it is never freed, as a call may come at any time.
    DWORD error = ERROR_SUCCESS;
    const HMODULE module = LoadSystemLibraryWith(dll, ::LoadLibraryExW, ::GetSystemDirectoryW, error);
    if (module == nullptr) {
        ::SetLastError(error);
        return nullptr;
    }
    return reinterpret_cast<void*>(::GetProcAddress(module, name));
}

} // namespace win
