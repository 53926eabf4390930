#include "win/SystemRandom.h"

#include <windows.h>

#include "win/SystemLibrary.h"

namespace win {

namespace {

// Windows 10 and later: the process's own generator, not forwarded.
using ProcessPrngFn = BOOL(WINAPI*)(PBYTE, SIZE_T);
// RtlGenRandom, exported under this name; cryptbase holds it on Windows 7 and
// 8, and advapi32 forwards its own to cryptbase (Wine's advapi32 holds it).
using GenRandomFn = BOOLEAN(WINAPI*)(PVOID, ULONG);

struct Generator {
    Module module;
    ProcessPrngFn processPrng = nullptr;
    GenRandomFn genRandom = nullptr;
    DWORD loadError = ERROR_SUCCESS;
};

Generator FindGenerator()
{
    Generator found;
    DWORD error = ERROR_SUCCESS;
    found.module = LoadSystemLibrary("bcryptprimitives.dll", error);
    found.processPrng = found.module.Proc<ProcessPrngFn>("ProcessPrng");
    if (found.processPrng != nullptr)
        return found;
    // cryptbase loaded first and by path: advapi32's forwarder then finds it
    // among the loaded modules instead of searching for it.
    for (const char* dll : {"cryptbase.dll", "advapi32.dll"}) {
        found.module = LoadSystemLibrary(dll, error);
        found.genRandom = found.module.Proc<GenRandomFn>("SystemFunction036");
        if (found.genRandom != nullptr)
            return found;
    }
    found.loadError = error != ERROR_SUCCESS ? error : static_cast<DWORD>(ERROR_PROC_NOT_FOUND);
    return found;
}

} // namespace

bool SystemRandomBytes(void* buffer, std::size_t size, unsigned long& error)
{
    // Looked up once: the module stays loaded for the process.
    static const Generator generator = FindGenerator();
    if (generator.processPrng != nullptr) {
        // Documented never to fail.
        generator.processPrng(static_cast<PBYTE>(buffer), size);
        return true;
    }
    if (generator.genRandom == nullptr) {
        error = generator.loadError;
        return false;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ULONG part = size > 0x10000 ? 0x10000 : static_cast<ULONG>(size);
        if (!generator.genRandom(bytes, part)) {
            error = ::GetLastError();
            return false;
        }
        bytes += part;
        size -= part;
    }
    return true;
}

bool SystemRandom32(std::uint32_t& value, unsigned long& error)
{
    return SystemRandomBytes(&value, sizeof value, error);
}

} // namespace win
