// The copy engine: turns the launch configuration's copy entries into a list of
// (source, target) file pairs with their total size, and later copies them.
// Listing and copying are separate steps of the run: the list is made before
// the free-space check, the copy pass after the Java runtime is unpacked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/DataControl.h"
#include "core/SealManifest.h"
#include "staging/HeldFolders.h"
#include "win/Handle.h"

// One record of the copy list. Its paths (UTF-8) are bound by the list's
// layout: 259 characters (UTF-16 units, as Windows counts them); a longer path
// is never stored.
struct CopyNode {
    std::string source;
    std::string target;
    CopyNode* next;
};

namespace staging {

// One copy entry as the run reads it: its number, the copy value (slashes made
// backslashes), and the source and target paths it composes.
struct CopyEntry {
    int number = 0;
    std::string copy;
    std::string source;
    std::string target;
};

// Allocates one record with `next` null, or returns null when no memory is left.
// Replaceable so that tests can play an exhausted heap; records are freed with delete.
using NodeAllocator = CopyNode* (*)();
CopyNode* AllocateNode();
extern NodeAllocator g_allocateNode;

// True when the path fits a fixed path field or buffer with its terminating
// zero: MAX_PATH UTF-16 units.
bool FitsPathField(const std::string& path);
// True when a folder of this path can be created: CreateDirectory leaves room
// for an 8.3 file name under it, so a folder path stops at 247 characters.
bool FitsFolderPath(const std::string& path);

// Asked for every entry of the walk and every pair of the copy pass; true
// stops the work where it stands. Empty: nothing can cancel.
using CancelCheck = std::function<bool()>;

// What the copy pass achieved. Every failure was logged with its target and
// the system's error code.
struct CopyPassResult {
    int failures = 0;
    std::string firstFailed;  // the target of the first pair that failed
    bool diskFull = false;    // a failure was the volume filling up
    bool cancelled = false;   // the pass stopped before the end of the list
    std::string linkInTheWay; // a link or junction met below the staging folder: the pass stopped there
    bool Succeeded() const { return failures == 0 && !cancelled && linkInTheWay.empty(); }
};

// Who a folder is, whatever path led to it: the volume and the file index
// (a link, a junction or a mount point gives its target's), or, where the
// system has no index, the final path.
struct FolderKey {
    unsigned long volume = 0;
    unsigned long indexHigh = 0;
    unsigned long indexLow = 0;
    std::string finalPath;
    bool operator==(const FolderKey&) const = default;
};
// Empty when the folder cannot be opened.
std::optional<FolderKey> FolderKeyOf(const std::string& path);

// What HoldStagedFile found.
enum class HeldFile {
    kHeld,      // open, and a plain file of one name where the path says
    kMissing,   // nothing there
    kInUse,     // another program holds it for writing, or it cannot be opened
    kLinked,    // a link, or a file with more than one name
    kElsewhere, // the path leads to it through a link or junction above it
};
// Opens a staged file for reading, shared for reading only (nobody may write,
// replace or delete it while it is held), without following a link at its
// name, and checks it through its handle. `held` holds it only with kHeld.
HeldFile HoldStagedFile(const std::string& path, win::Handle& held);

// How a folder's listing goes on (FindNextFileW); tests put one here that
// fails as a share that went away does.
using FindNextFileFn = BOOL(WINAPI*)(HANDLE, LPWIN32_FIND_DATAW);
extern FindNextFileFn g_findNextFile;

// Everything before the last backslash (no byte of a UTF-8 sequence looks like
// one); empty when there is none.
std::string DirectoryPart(const std::string& path);

} // namespace staging

class CCopyFiles : public DataAccess {
public:
    // Copy entries are read relative to the startup location and staged under
    // setupLoc; "-copy<n>" overrides are looked up in the settings' remaining text.
    CCopyFiles(std::string startupLocation, std::string setupLoc, const RunSettings& settings);
    virtual ~CCopyFiles();
    CCopyFiles(const CCopyFiles&) = delete;
    CCopyFiles& operator=(const CCopyFiles&) = delete;

    // Reads copy1, copy2, ... (with copytarget<n>) until the first empty copy
    // value, lists every file they name and returns the sum of their sizes.
    std::int64_t WalkThroughTree(std::string iniPath);
    // Entry n (copy<n>, copytarget<n>) with its paths; false at the first empty
    // copy value, where the list ends, and when one of its keys expanded beyond
    // the bound.
    bool ReadCopyEntry(int n, const std::string& iniPath, staging::CopyEntry& entry);
    // Lists the files of one entry; returns the sum of their sizes.
    std::int64_t ListCopyEntry(const staging::CopyEntry& entry);
    // Lists one file; returns its size, or 0 when it cannot be opened.
    std::int64_t BuildCopyList(std::string source, std::string target);
    // Stores the pair in the tail record and links a fresh empty one after it.
    bool AppendPair(const std::string& source, const std::string& target);
    // Lists every file under the source directory, depth-first; returns their size.
    std::int64_t MovedownTree(std::string source, std::string target);
    // One entry of a directory being walked, by its name; returns the size it adds.
    std::int64_t WalkEntry(const std::string& name, std::string source, std::string target);
    // Copies every listed pair, creating the target's folders first; a pair
    // that fails is logged and the pass goes on to the end of the list.
    staging::CopyPassResult CopyPaths();

    // The walk and the copy pass ask it for every entry and pair.
    void SetCancelCheck(staging::CancelCheck check) { m_cancelCheck = std::move(check); }
    // A sealed program's seal, and the depot it names files in: the walk then
    // compares each copied tree's names with the seal's, and the copy pass
    // hashes every file as it copies it. The seal outlives the engine. None:
    // nothing is compared or hashed.
    void SetSeal(const core::SealManifest* seal, std::string depot);
    // The first depot file or name that the walk or the copy pass found not as
    // sealed (each has an ERROR record); empty when none. The run must not go on.
    const std::string& NotAsSealed() const { return m_notAsSealed; }
    // True once an entry's target was found to leave the staging folder: the
    // entry was not listed, and the run must not go on.
    bool TargetOutsideStaging() const { return m_targetOutside; }
    // True once a folder of a tree was found to hold two names that Windows
    // takes for one file (each pair has an ERROR record): the run must not go on.
    bool NameTwins() const { return m_nameTwins; }
    // True when the path, once "." and ".." are resolved, is the staging folder
    // or lies under it, by the text and by the system's own reading.
    bool TargetInsideStaging(const std::string& target) const;
    // True once the walk met a link or junction where it would make a folder
    // below the staging folder (logged with its path); the run must not go on.
    const std::string& LinkInTheWay() const { return m_linkInTheWay; }
    // The first folder of a tree that could not be listed whole, or entry
    // that could not be read (each logged with the system's code); empty when
    // none. The run must not go on without it.
    const std::string& NotListed() const { return m_notListed; }
    // True when the held file holds what the copy pass copied to this target
    // (the last pair listed for it), read again from its source; true as well
    // when no pair names the target (the package unpacked it).
    bool SameAsCopied(const std::string& target, HANDLE held) const;
    // The folders of the staging folder that the walk, the unpack and the copy
    // pass made or checked, held until the engine goes.
    staging::HeldFolders& Folders() { return m_folders; }

    // The list as it stands: pairs run from Head() up to, not including, Tail().
    const CopyNode& Head() const { return m_head; }
    const CopyNode* Tail() const { return m_tail; }

protected:
    std::string m_startupLocation;
    std::string m_platform;
    std::string m_setupLoc;
    CopyNode m_head;
    CopyNode* m_tail;

private:
    bool Cancelled();
    // `entryRoot`: the folder a copy entry names, which may be missing.
    std::int64_t WalkFolder(const std::string& source, const std::string& target,
                            const std::optional<staging::FolderKey>& key, bool entryRoot);
    // Logs a folder whose listing failed and notes it; 0.
    std::int64_t FolderNotListed(const std::string& folder, unsigned long error);
    // WalkEntry for names[i] when it is the first listed of its name as
    // Windows names files (`first` is that one's number); 0 and an ERROR
    // naming both when it is not.
    std::int64_t WalkOwnName(const std::vector<std::string>& names, std::size_t i, std::size_t first,
                             const std::string& source, const std::string& target);

    // The seal's side of the walk: a copied tree's names against the seal's,
    // and a sealed file that is not there. Each difference is logged.
    void CompareTree(const core::SealedTree& tree, const std::string& source, const std::vector<std::string>& names);
    void NoteNotAsSealed(const std::string& path, const char* why);
    // The seal's entry for a pair's source, or null.
    const core::SealedFile* SealedSource(const std::string& source) const;

    staging::CancelCheck m_cancelCheck;
    const core::SealManifest* m_seal = nullptr;
    std::string m_sealDepot;
    std::string m_notAsSealed;
    // While a sealed tree is walked: its folder, and every name met below it.
    std::string m_treeRoot;
    std::vector<std::string>* m_treeNames = nullptr;
    bool m_cancelled = false;
    bool m_targetOutside = false;
    std::string m_linkInTheWay;
    bool m_nameTwins = false;
    std::string m_notListed;
    // The folders of the walk from its root down to where it stands.
    std::vector<staging::FolderKey> m_walkPath;
    staging::HeldFolders m_folders;
};
