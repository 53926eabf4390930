// The copy engine: turns the launch configuration's copy entries into a list of
// (source, target) file pairs with their total size, and later copies them.
// Listing and copying are separate steps of the run: the list is made before
// the free-space check, the copy pass after the Java runtime is unpacked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "config/DataControl.h"

// One record of the copy list. The path fields are fixed by the list's layout:
// 259 characters and the terminating zero; a longer path is never stored.
struct CopyNode {
    char source[MAX_PATH];
    char target[MAX_PATH];
    CopyNode* next;
};

namespace staging {

// Allocates one record with `next` null, or returns null when no memory is left.
// Replaceable so that tests can play an exhausted heap; records are freed with delete.
using NodeAllocator = CopyNode* (*)();
CopyNode* AllocateNode();
extern NodeAllocator g_allocateNode;

// True when the path fits a fixed path field or buffer with its terminating zero.
bool FitsPathField(const std::string& path);

// Everything before the last backslash, searched by character of the ANSI code
// page (a DBCS trail byte may look like a backslash); empty when there is none.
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
    // Lists one file; returns its size, or 0 when it cannot be opened.
    std::int64_t BuildCopyList(std::string source, std::string target);
    // Stores the pair in the tail record and links a fresh empty one after it.
    bool AppendPair(const std::string& source, const std::string& target);
    // Lists every file under the source directory, depth-first; returns their size.
    std::int64_t MovedownTree(std::string source, std::string target);
    // One entry of a directory being walked; returns the size it adds.
    std::int64_t WalkEntry(WIN32_FIND_DATAA entry, std::string source, std::string target);
    // Copies every listed pair, creating the target's folders first.
    void CopyPaths();

    // The list as it stands: pairs run from Head() up to, not including, Tail().
    const CopyNode& Head() const { return m_head; }
    const CopyNode* Tail() const { return m_tail; }

protected:
    std::string m_startupLocation;
    std::string m_platform;
    std::string m_setupLoc;
    CopyNode m_head;
    CopyNode* m_tail;
};
