// The folders of the staging folder, made once and held: every folder below
// it that the run makes, and every one that was there already (the runtime
// package's) once it has been checked, is opened relative to the held folder
// above it, one name per call, and stays open without delete sharing until
// the engine goes. Files are made relative to their held folder. So nothing
// on the way can be swapped for a link between a check and its use, and no
// path is walked again for each file.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "core/SealManifest.h"
#include "win/Handle.h"
#include "win/HeldFolder.h"

namespace staging {

// The names of `path` below the folder `root` (a full path), as the system
// reads both ("." and ".." resolved, slashes made backslashes); false when the
// path is not below the folder, is the folder itself, or holds a name the
// Windows path layer would change or read otherwise (a trailing dot or blank,
// a colon): made relative to a handle, such a name would stay as written, a
// file that no Windows program could open.
bool NamesBelow(const std::string& root, const std::string& path, std::vector<std::string>& names);

// Where Reach stopped.
struct ReachedFolder {
    unsigned long error = ERROR_SUCCESS; // win::kLinkInTheWay for a link, junction or mount point
    std::string path;                    // the folder at fault
    bool fileInTheWay = false;           // a file (or anything else) where the folder should be
    HANDLE folder = nullptr;             // the folder reached, held by the map: valid with ERROR_SUCCESS
};

class HeldFolders {
public:
    // `root` is the staging folder as the run names it.
    explicit HeldFolders(std::string root);
    HeldFolders(const HeldFolders&) = delete;
    HeldFolders& operator=(const HeldFolders&) = delete;

    // Borrows the run's own handle of the staging folder, held since it was
    // made. Without one, the folder is opened by its path at the first need.
    void UseRoot(HANDLE root);

    // The folder of these names below the staging folder, each level made
    // (as `making` allows) or opened relative to the one above and held. A
    // level that was there already must be a plain folder reached by its own
    // name: no reparse point, and the path its handle reaches is its own.
    // With kLastOnly or kNone a missing level ends the walk with its error.
    ReachedFolder Reach(const std::vector<std::string>& names, win::FolderMaking making);

    // Lets every folder go but the staging folder itself.
    void Release() { m_held.clear(); }

private:
    struct Held {
        win::Handle handle;
        std::string path; // the full path the folder is reached at
    };
    HANDLE Root(unsigned long& error);

    std::string m_root;
    std::string m_rootFull;
    HANDLE m_rootHandle = nullptr;
    win::Handle m_ownRoot;
    // By the names' keys as Windows compares them, from the staging folder down.
    std::map<std::string, Held> m_held;
};

// What a copy answers when the bytes it copied are not those of the seal (in
// size or SHA-256): the copy is not kept. A code of this program's own, not
// the system's.
inline constexpr unsigned long kNotAsSealed = 0x20000000UL | 0x5EA1UL;

// Copies the source file to a new file of that name in the held folder through
// their handles, keeping the source's attributes and its time of last
// writing. A file already of that name (or a link) is replaced: the copy is
// made under a name of its own beside it and renamed over it, relative to the
// folder; the old one is never opened by name, save to take its read-only
// attribute off through a handle that does not follow a link. `buffer` is the
// pass's own. ERROR_SUCCESS, or the system's error code (nothing is left
// behind).
// With `sealed`, the source is opened without write or delete sharing and
// the SHA-256 of the bytes written is compared, with their count, with the
// seal's before the copy takes its name: kNotAsSealed when they differ.
unsigned long CopyInto(HANDLE folder, const std::string& name, const std::string& source, std::vector<char>& buffer,
                       const core::SealedFile* sealed = nullptr);

// Copies a sealed source file to a new file of that name in the held folder
// (none may be there), hashing the bytes as they are written, as CopyInto does
// with a seal, but keeping none of the source's attributes or times.
// ERROR_SUCCESS, kNotAsSealed, or the system's error code (nothing is left
// behind).
unsigned long CopySealed(HANDLE folder, const std::string& name, const std::string& source,
                         const core::SealedFile& sealed, std::vector<char>& buffer);

} // namespace staging
