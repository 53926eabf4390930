/*
 * Answers the packer's host questions with POSIX calls, and with Linux's /proc for the program's
 * own path; no state is kept between calls, and a failed system call comes back as an empty or
 * false result.
 */
#include "HostSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <system_error>

namespace runtimepack {

std::optional<FolderId> IdentifyFolder(const std::filesystem::path& path)
{
    // stat follows links, so two paths to one folder give the same device and inode pair.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FolderId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::filesystem::path SelfPath()
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec);
}

bool IsTerminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) != 0;
}

std::FILE* OpenForWriting(const std::filesystem::path& path)
{
    return std::fopen(path.c_str(), "wb");
}

NewFile CreateBeside(const std::filesystem::path& output)
{
    std::string name = output.string() + ".XXXXXX";
    // Exclusive, and never through a link at the name.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    // The mask can only be read by setting it, so it is put back at once. mkostemp creates the
    // file for its owner alone; with a mask of 022 the fchmod below makes it 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    std::FILE* stream = nullptr;
    if (::fchmod(fd, 0666 & ~mask) != 0 || (stream = ::fdopen(fd, "wb")) == nullptr) {
        // close and unlink may change errno, and the caller needs the first cause.
        const int error = errno;
        ::close(fd);
        ::unlink(name.c_str());
        errno = error;
        return {};
    }
    return {stream, name};
}

bool IsLink(const std::filesystem::path& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace runtimepack
