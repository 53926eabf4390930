// The copy list and the reading of the copy entries.
#include "staging/CopyFiles.h"
#include "core/SizeReply.h"
#include "core/TargetPath.h"

#include <new>
#include <set>

#include "config/ConfigKeys.h"
#include "log/Logger.h"
#include "log/MessageDisplay.h"
#include "res/resource.h"
#include "sys/EnvCalls.h"
#include "core/Utf8.h"
#include "win/Handle.h"
#include "win/Utf.h"

namespace staging {

CopyNode* AllocateNode()
{
    CopyNode* node = new (std::nothrow) CopyNode;
    if (node != nullptr)
        node->next = nullptr;
    return node;
}

NodeAllocator g_allocateNode = AllocateNode;

bool FitsPathField(const std::string& path)
{
    return core::Utf16Length(path) < MAX_PATH;
}

bool FitsFolderPath(const std::string& path)
{
    return core::Utf16Length(path) < MAX_PATH - 12;
}

} // namespace staging

namespace {

// Keys are numbered with at most three digits, so entry 999 is the last one read.
constexpr int kLastCopyEntry = 999;

} // namespace

CCopyFiles::CCopyFiles(std::string startupLocation, std::string setupLoc, const RunSettings& settings)
    : DataAccess(settings), m_folders(setupLoc)
{
    m_startupLocation = std::move(startupLocation);
    m_setupLoc = std::move(setupLoc);
    m_platform = EnvCalls::GetOs();
    m_head.next = nullptr;
    // An empty list until the walk starts, so that a copy pass before it copies nothing.
    m_tail = &m_head;
}

CCopyFiles::~CCopyFiles()
{
    CopyNode* node = m_head.next;
    while (node != nullptr) {
        CopyNode* next = node->next;
        delete node;
        node = next;
    }
    m_head.next = nullptr;
}

std::int64_t CCopyFiles::WalkThroughTree(std::string iniPath)
{
    m_tail = &m_head;
    std::int64_t total = 0;

    staging::CopyEntry entry;
    for (int n = 1; n <= kLastCopyEntry && !Cancelled() && ReadCopyEntry(n, iniPath, entry); ++n)
        total = core::AddSizes(total, ListCopyEntry(entry));
    return total;
}

bool CCopyFiles::ReadCopyEntry(int n, const std::string& iniPath, staging::CopyEntry& entry)
{
    const std::string copy = EnvCalls::ToBackslashes(GetIndexedProperty(m_platform, ConfigKey::kCopy, n, iniPath));
    const std::string copyTarget = GetIndexedProperty(m_platform, ConfigKey::kCopyTarget, n, iniPath);
    // A value beyond the bound ends the list: its entry is not staged at all,
    // and the run stops on it (KeyBeyondBound).
    const std::string number = std::to_string(n);
    const bool beyondBound =
        KeyBeyondBound() == ConfigKey::kCopy + number || KeyBeyondBound() == ConfigKey::kCopyTarget + number;
    if (copy.empty() || beyondBound)
        return false;

    entry.number = n;
    entry.copy = copy;
    entry.target = EnvCalls::ToBackslashes(m_setupLoc + "\\" + (copyTarget.empty() ? copy : copyTarget));
    entry.source = m_startupLocation + "\\" + copy;
    return true;
}

std::int64_t CCopyFiles::ListCopyEntry(const staging::CopyEntry& entry)
{
    // Sources may lie anywhere; a target must land in the staging folder,
    // which is all that the launcher is told to clean up.
    if (!TargetInsideStaging(entry.target)) {
        Logger::Error("CCopyFiles::WalkThroughTree::target outside the staging folder", entry.target);
        m_targetOutside = true;
        return 0;
    }

    // A source that does not exist reads as INVALID_FILE_ATTRIBUTES, every bit
    // set: it goes the directory way, where its enumeration fails and is logged.
    const DWORD attributes = ::GetFileAttributesW(win::ToWide(entry.source).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES && staging::FitsPathField(entry.source)) {
        const DWORD error = ::GetLastError();
        // The entry is left out and the run goes on; the log says which one
        // (a path too long for the walk has a record of its own there).
        Logger::Warning("CCopyFiles::WalkThroughTree::source not found " + entry.source, std::to_string(error));
    }
    if (m_seal != nullptr) {
        // A sealed tree is walked as a tree whatever stands at its name now,
        // and the names met below it must be the seal's, no more, no fewer.
        const auto relative = core::PathInDepot(m_sealDepot, entry.source);
        const core::SealedTree* tree = relative ? core::FindSealedTree(*m_seal, *relative) : nullptr;
        if (tree != nullptr) {
            std::vector<std::string> names;
            m_treeRoot = entry.source;
            m_treeNames = &names;
            const std::int64_t size = MovedownTree(entry.source, entry.target);
            m_treeNames = nullptr;
            if (!m_cancelled)
                CompareTree(*tree, entry.source, names);
            return size;
        }
        if (attributes == INVALID_FILE_ATTRIBUTES && relative && core::FindSealedFile(*m_seal, *relative) != nullptr) {
            NoteNotAsSealed(entry.source, "does not match the sealed depot: it is missing");
            return 0;
        }
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return MovedownTree(entry.source, entry.target);
    return BuildCopyList(entry.source, entry.target);
}

void CCopyFiles::SetSeal(const core::SealManifest* seal, std::string depot)
{
    m_seal = seal;
    m_sealDepot = std::move(depot);
}

void CCopyFiles::CompareTree(const core::SealedTree& tree, const std::string& source,
                             const std::vector<std::string>& names)
{
    std::set<std::string> met;
    for (const std::string& name : names)
        met.insert(core::SealPathKey(name));
    std::set<std::string> sealed;
    for (const std::string& name : tree.names) {
        const std::string key = core::SealPathKey(name);
        sealed.insert(key);
        if (met.count(key) == 0)
            NoteNotAsSealed(source + "\\" + name, "does not match the sealed depot: it is missing");
    }
    for (const std::string& name : names) {
        if (sealed.count(core::SealPathKey(name)) == 0)
            NoteNotAsSealed(source + "\\" + name, "is not part of the sealed depot");
    }
}

void CCopyFiles::NoteNotAsSealed(const std::string& path, const char* why)
{
    Logger::Error("Startup::SRun::Start::sealed depot", path + " " + why);
    if (m_notAsSealed.empty())
        m_notAsSealed = path;
}

const core::SealedFile* CCopyFiles::SealedSource(const std::string& source) const
{
    const auto relative = core::PathInDepot(m_sealDepot, source);
    return relative ? core::FindSealedFile(*m_seal, *relative) : nullptr;
}

std::int64_t CCopyFiles::BuildCopyList(std::string source, std::string target)
{
    // A pair that cannot be stored whole is left out, and its size with it:
    // it will not be copied, so it needs no room.
    for (const std::string* path : {&source, &target}) {
        if (!staging::FitsPathField(*path)) {
            Logger::Error("CCopyFiles::BuildCopyList::path too long", *path);
            return 0;
        }
    }

    // Its folder must be one that can be created.
    if (!staging::FitsFolderPath(staging::DirectoryPart(target))) {
        Logger::Error("CCopyFiles::BuildCopyList::path too long", target);
        return 0;
    }

    // A name the path layer would trim or read otherwise never reaches a
    // create relative to its folder, which would keep it as written.
    std::vector<std::string> names;
    if (!staging::NamesBelow(m_setupLoc, target, names)) {
        Logger::Warning("CCopyFiles::BuildCopyList::a name Windows would change, left out", target);
        return 0;
    }

    std::int64_t size = 0;
    {
        win::Handle file(::CreateFileW(win::ToWide(source).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!file.IsValid()) {
            // Held by a program that shares it with nobody, or gone since the
            // walk saw it: left out, and the run goes on.
            const DWORD error = ::GetLastError();
            Logger::Warning("CCopyFiles::BuildCopyList::source cannot be opened " + source, std::to_string(error));
            return 0;
        }
        LARGE_INTEGER fileSize{};
        if (::GetFileSizeEx(file.Get(), &fileSize))
            size = fileSize.QuadPart;
    }

    if (!AppendPair(source, target))
        Logger::Error("BuildCopyList", LoadStringText(IDS_NO_SPACE));
    return size;
}

bool CCopyFiles::AppendPair(const std::string& source, const std::string& target)
{
    if (!staging::FitsPathField(source) || !staging::FitsPathField(target))
        return false;

    // A copy that finds no memory leaves the record as it was: no pair.
    try {
        m_tail->source = source;
        m_tail->target = target;
    } catch (const std::bad_alloc&) {
        m_tail->source.clear();
        m_tail->target.clear();
        return false;
    }

    // On failure the record just written stays the tail: it holds no pair of
    // the list, and the next append writes over it.
    CopyNode* fresh = staging::g_allocateNode();
    if (fresh == nullptr)
        return false;
    m_tail->next = fresh;
    m_tail = fresh;
    return true;
}

bool CCopyFiles::Cancelled()
{
    if (!m_cancelled && m_cancelCheck)
        m_cancelled = m_cancelCheck();
    return m_cancelled;
}

bool CCopyFiles::TargetInsideStaging(const std::string& target) const
{
    if (!core::StaysInside(m_setupLoc, target))
        return false;
    // The system's own reading of both paths as well.
    const std::string folderFull = win::FullPathName(m_setupLoc);
    const std::string targetFull = win::FullPathName(target);
    if (folderFull.empty() || !staging::FitsPathField(folderFull) || targetFull.empty() ||
        !staging::FitsPathField(targetFull))
        return true; // too long for the system's reading; the text alone has decided
    return core::StaysInside(folderFull, targetFull);
}
