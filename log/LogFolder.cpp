#include "log/LogFolder.h"

#include <windows.h>

#include "core/FolderLevel.h"
#include "win/FolderAt.h"
#include "win/HeldFolder.h"

namespace Logger {

namespace {

bool TokenIsElevated()
{
    return win::CurrentTokenFacts().elevated;
}

// The level's own name where the path gives its short (8.3) name, as a
// profile folder may be named: the final path holds the long one. Asked by
// path once the level is open; a level renamed meanwhile is only refused.
std::string LongName(const std::string& path)
{
    const std::string longPath = win::LongPathName(path);
    const auto slash = longPath.rfind('\\');
    return slash == std::string::npos ? longPath : longPath.substr(slash + 1);
}

// ERROR_REPARSE_POINT_ENCOUNTERED, which older headers lack.
constexpr unsigned long kLinkRefused = 4395;

} // namespace

ElevationQuery g_runIsElevated = TokenIsElevated;

unsigned long LogFolder::Hold(const std::string& folder, bool make)
{
    Release();
    const core::PathLevels levels = core::SplitLevels(folder);
    if (levels.root.empty())
        return ERROR_BAD_PATHNAME;
    const bool elevated = g_runIsElevated != nullptr && g_runIsElevated();

    win::Handle current = win::OpenRootFolder(levels.root);
    if (!current.IsValid())
        return ::GetLastError();
    // A path may reach its root by a second name (a mapped or subst drive, a
    // share): each level below is held to where the root really is.
    std::string reached = elevated ? win::FinalPathOf(current.Get()) : std::string();
    std::string given = levels.root;
    for (std::size_t i = 0; i < levels.names.size(); ++i) {
        const std::string& name = levels.names[i];
        given += (i == 0 ? "" : "\\") + name;
        const auto sharing = i + 1 == levels.names.size() ? win::FolderSharing::kHeld : win::FolderSharing::kPassing;
        win::Handle next;
        if (const unsigned long error = win::OpenFolderAt(current.Get(), name, make, !elevated, sharing, next))
            return error;
        if (!elevated) {
            current = std::move(next);
            continue;
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(next.Get(), &info))
            return ::GetLastError();
        core::FolderLevel level;
        level.parentReached = reached;
        level.name = name.find('~') == std::string::npos ? name : LongName(given);
        level.reparsePoint = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        level.ownedBySystem = level.reparsePoint && win::OwnedByAdministratorsOrSystem(next.Get());
        win::Handle link;
        if (level.reparsePoint) {
            // Followed to see where it leads, the link held meanwhile without
            // delete sharing, so that what is followed is the link checked.
            link = std::move(next);
            if (const unsigned long error = win::OpenFolderAt(current.Get(), name, false, true, sharing, next))
                return error;
        }
        level.reached = win::FinalPathOf(next.Get());
        if (!core::MayFollowLevel(level))
            return kLinkRefused;
        reached = level.reached;
        current = std::move(next);
    }
    m_held = std::move(current);
    m_folder = folder;
    return ERROR_SUCCESS;
}

bool LogFolder::Holds(const std::string& folder) const
{
    return m_held.IsValid() && m_folder == folder;
}

void LogFolder::Release()
{
    m_held.Close();
    m_folder.clear();
}

} // namespace Logger
