#include "HostSystem.h"

#include <io.h>
#include <windows.h>

#include <string>

namespace runtimepack {

std::optional<FolderId> IdentifyFolder(const std::filesystem::path& path)
{
    // Opening a folder needs backup semantics; links and junctions are followed.
    const HANDLE folder = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = ::GetFileInformationByHandle(folder, &info);
    ::CloseHandle(folder);
    if (!ok)
        return std::nullopt;
    return FolderId{info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::filesystem::path SelfPath()
{
    std::wstring name(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(name.size() * 2);
    }
}

bool IsTerminal(std::FILE* stream)
{
    return ::_isatty(::_fileno(stream)) != 0;
}

std::FILE* OpenForWriting(const std::filesystem::path& path)
{
    // The wide call: the name reaches Windows as it was given.
    return ::_wfopen(path.c_str(), L"wb");
}

} // namespace runtimepack
