/*
 * Answers the packer's host questions with Win32 calls, using wide names throughout so that a path
 * is not converted on the way. The functions are independent and keep no state. Where a C stream
 * is wanted, a Win32 handle is wrapped in a descriptor and that in a FILE, and each layer takes
 * over the one below, so cleanup after a failure closes the outermost layer reached.
 */
#include "HostSystem.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <random>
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
    // A file index is unique only within its volume, so the serial number is part of the identity.
    // The index comes in two 32-bit halves.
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
        // A path that does not fit is cut and the full buffer size returned, so only a smaller
        // length proves it whole: with 260 characters of room, 259 is accepted and 260 leads to
        // another try with 520.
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

NewFile CreateBeside(const std::filesystem::path& output)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A dot, eight hex digits and the terminator take 10 of the 16 characters.
        wchar_t part[16];
        ::swprintf(part, sizeof part / sizeof part[0], L".%08x", static_cast<unsigned>(random()));
        std::wstring name = output.wstring() + part;
        // CREATE_NEW fails on any existing name, a link's included; the
        // reparse flag keeps a link from being followed in any case.
        const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // Only a taken name is worth another random part; other errors end the attempt.
            if (::GetLastError() == ERROR_FILE_EXISTS)
                continue;
            errno = EACCES;
            return {};
        }
        // From here the descriptor owns the handle: _close, or fclose on the finished stream,
        // closes it too.
        const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
        if (fd < 0) {
            ::CloseHandle(file);
            ::DeleteFileW(name.c_str());
            return {};
        }
        std::FILE* stream = ::_fdopen(fd, "wb");
        if (stream == nullptr) {
            ::_close(fd);
            ::DeleteFileW(name.c_str());
            return {};
        }
        return {stream, name};
    }
    errno = EEXIST;
    return {};
}

bool IsLink(const std::filesystem::path& path)
{
    // These are the attributes of the link itself, not of its target. The failure value has every
    // bit set, so without the first test a missing path would pass for a link.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace runtimepack
