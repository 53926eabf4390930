// Free space and the platform code. Both look their newer kernel exports up at
// run time, so that the program still loads on a Windows without them.
#include "sys/EnvCalls.h"

#include "log/Logger.h"
#include "sys/Platform.h"
#include "win/Handle.h"
#include "win/Utf.h"

namespace EnvCalls {

namespace {

using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);

// GetProcAddress hands out a generic function pointer; going through void(*)()
// tells the compiler the cast to the real shape is meant.
template <typename Fn> Fn KernelExport(HMODULE module, const char* name)
{
    if (module == nullptr)
        return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

} // namespace

std::int64_t GetFreeSpaceWith(const std::string& path, DiskFreeSpaceExFn freeSpaceEx)
{
    const std::wstring widePath = win::ToWide(path);
    if (freeSpaceEx != nullptr) {
        ULARGE_INTEGER availableToCaller{};
        ULARGE_INTEGER total{};
        ULARGE_INTEGER totalFree{};
        if (!freeSpaceEx(widePath.c_str(), &availableToCaller, &total, &totalFree))
            return 0;
        // The whole volume's free bytes, not the caller's share under quotas.
        return static_cast<std::int64_t>(totalFree.QuadPart);
    }

    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD totalClusters = 0;
    if (!::GetDiskFreeSpaceW(widePath.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
        return 0;
    return static_cast<std::int64_t>(sectorsPerCluster) * bytesPerSector * freeClusters;
}

std::int64_t GetFreeSpace(const std::string& path)
{
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    return GetFreeSpaceWith(path, KernelExport<DiskFreeSpaceExFn>(kernel, "GetDiskFreeSpaceExW"));
}

OsAnswer DecideOs(const OsProbe& probe)
{
    if (!probe.kernelFound)
        return {"", "EnvCalls::GetOs", "No handle"};
    if (!probe.queryExported)
        return {"", "EnvCalls::isWow64", "is64ProcAdd is FALSE"};
    if (!probe.queryOk)
        return {"", "EnvCalls::isWow64", "rc(is64) FALSE."};
    if (probe.underWow64)
        return {Platform::kWx6, "EnvCalls::isWow64", "true"};
    return {Platform::kWin, "", ""};
}

std::string GetOs()
{
    // Asked at run time in every build: the 32-bit product learns here that it
    // runs on a 64-bit Windows.
    OsProbe probe;
    const HMODULE kernel = ::GetModuleHandleW(L"KERNEL32");
    probe.kernelFound = kernel != nullptr;
    const auto isWow64Process = KernelExport<IsWow64ProcessFn>(kernel, "IsWow64Process");
    probe.queryExported = isWow64Process != nullptr;
    if (probe.queryExported) {
        BOOL wow64 = FALSE;
        probe.queryOk = isWow64Process(::GetCurrentProcess(), &wow64) != FALSE;
        probe.underWow64 = probe.queryOk && wow64 != FALSE;
    }

    const OsAnswer answer = DecideOs(probe);
    if (!answer.tag.empty())
        Logger::Info(answer.tag, answer.value);
    return answer.code;
}

bool OpensForReading(const std::string& path)
{
    win::Handle file(::CreateFileW(win::ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.IsValid();
}

} // namespace EnvCalls
