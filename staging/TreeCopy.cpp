// The walk through a directory tree and the copy pass over the copy list.
#include <direct.h>

#include "log/Logger.h"
#include "staging/CopyFiles.h"
#include "sys/EnvCalls.h"
#include "win/Handle.h"

namespace staging {

std::string DirectoryPart(const std::string& path)
{
    std::string::size_type last = std::string::npos;
    for (std::string::size_type i = 0; i < path.size(); ++i) {
        if (path[i] == '\\')
            last = i;
        else if (::IsDBCSLeadByte(static_cast<BYTE>(path[i])) && i + 1 < path.size())
            ++i;  // the trail byte belongs to this character
    }
    return last == std::string::npos ? std::string() : path.substr(0, last);
}

} // namespace staging

std::int64_t CCopyFiles::MovedownTree(std::string source, std::string target)
{
    const std::string pattern = source + "\\*";
    if (!staging::FitsPathField(pattern)) {
        Logger::Error("CCopyFiles::MovedownTree::path too long", pattern);
        return 0;
    }

    std::int64_t total = 0;
    DWORD error = 0;
    {
        WIN32_FIND_DATAA entry;
        win::FindHandle find(::FindFirstFileA(pattern.c_str(), &entry));
        if (!find.IsValid()) {
            error = ::GetLastError();
            Logger::Info("CCopyFiles::MovedownTree::failed to find first file in the directory.", pattern);
            Logger::Info("CCopyFiles::MovedownTree::return code.", static_cast<long>(error));
            return 0;
        }
        // Each level keeps its enumeration open while its subdirectories are walked.
        total = WalkEntry(entry, source, target);
        while (::FindNextFileA(find.Get(), &entry))
            total += WalkEntry(entry, source, target);
        error = ::GetLastError();
    }

    if (error == ERROR_NO_MORE_FILES)
        return total;
    // The pairs listed so far stay and are copied; only their sizes drop out.
    Logger::Info("CCopyFiles::MovedownTree::dwError", static_cast<std::int64_t>(error));
    return 0;
}

std::int64_t CCopyFiles::WalkEntry(WIN32_FIND_DATAA entry, std::string source, std::string target)
{
    const std::string name = entry.cFileName;
    const std::string entrySource = source + "\\" + name;
    const std::string entryTarget = target + "\\" + name;

    // The find record's own attributes are not used: the path is asked again.
    const DWORD attributes = ::GetFileAttributesA(entrySource.c_str());
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return BuildCopyList(entrySource, entryTarget);

    if (name == "." || name == "..")
        return 0;
    if (!staging::FitsPathField(entryTarget)) {
        Logger::Error("CCopyFiles::WalkEntry::path too long", entryTarget);
        return 0;
    }
    // One level only: this fails while the parent target is missing, and the
    // copy pass then creates the whole chain. Empty folders are kept only here.
    ::_mkdir(entryTarget.c_str());
    return MovedownTree(entrySource, entryTarget);
}

void CCopyFiles::CopyPaths()
{
    // The tail record holds no pair and is not visited.
    for (const CopyNode* node = &m_head; node != m_tail && node != nullptr; node = node->next) {
        const std::string directory = staging::DirectoryPart(node->target);
        // A target folder that cannot be made skips the pair; the pass goes on.
        if (EnvCalls::MakeFolderWithParents(directory))
            ::CopyFileA(node->source, node->target, FALSE);
    }
}
