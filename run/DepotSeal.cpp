/*
 * Checks depot files against a manifest carried in the program's own resources. Load comes first:
 * it fills the manifest and sets m_sealed, and until then Hold and Covers let every path pass.
 * Hold and StageCopy look a path up through Find and compare size and digest with its entry. Hold
 * keeps its handles in m_held, while StageCopy gives its handle to the caller.
 */
#include "run/DepotSeal.h"

#include <windows.h>

#include <string_view>
#include <vector>

#include "core/WindowsNames.h"
#include "log/Logger.h"
#include "staging/HeldFolders.h"
#include "sys/FileHash.h"
#include "win/FolderRelative.h"
#include "win/Utf.h"

bool DepotSeal::Load(const std::string& appName)
{
    const std::wstring name = win::ToWide(core::kSealResourceName);
    const HRSRC found = ::FindResourceW(nullptr, name.c_str(), MAKEINTRESOURCEW(10)); // RT_RCDATA
    if (found == nullptr)
        return true; // not sealed
    const HGLOBAL loaded = ::LoadResource(nullptr, found);
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    // This text stands when the resource cannot be loaded or locked, since the reader is then not
    // called; otherwise the reader gets it by reference for its own reason.
    std::string error = "the program's seal cannot be loaded";
    if (bytes != nullptr &&
        core::ReadSealManifest(std::string_view(static_cast<const char*>(bytes), ::SizeofResource(nullptr, found)),
                               m_manifest, error)) {
        // Set before the name is compared, so after a name mismatch the object still counts as
        // sealed. After an unreadable seal it stays false, and the false result and the log are
        // the signs of it.
        m_sealed = true;
        // The program's own name picks its setup data file: under another
        // name it reads a file the seal does not vouch for.
        const std::string sealedName = m_manifest.program.substr(0, m_manifest.program.rfind('.'));
        // appName comes without an extension, so the sealed name loses its own first: setup.exe is
        // compared as setup. A sealed name without a dot is compared whole.
        if (core::CompareWindowsNames(sealedName, appName) == 0)
            return true;
        Logger::Error("Startup::SRun::Start::sealed depot",
                      appName + ".dat is not part of the sealed depot (the program was sealed as " +
                          m_manifest.program + ")");
        return false;
    }
    Logger::Error("Startup::SRun::Start::sealed depot", "the program's seal cannot be read: " + error);
    return false;
}

const core::SealedFile* DepotSeal::Find(const std::string& depot, const std::string& path) const
{
    const auto relative = core::PathInDepot(depot, path);
    // A path that PathInDepot cannot place in the depot gives null, just like one the seal does
    // not list, so callers refuse both alike.
    return relative ? core::FindSealedFile(m_manifest, *relative) : nullptr;
}

bool DepotSeal::Hold(const std::string& depot, const std::string& path)
{
    if (!m_sealed)
        return true;
    const core::SealedFile* sealed = Find(depot, path);
    if (sealed == nullptr) {
        Logger::Error("Startup::SRun::Start::sealed depot", path + " is not part of the sealed depot");
        return false;
    }
    // Read sharing only: the profile reader and the package's start may open
    // it again by path, but nobody may write, rename or delete it while held.
    win::Handle file(::CreateFileW(win::ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.IsValid()) {
        // Read before the message is built, as later calls could overwrite the thread's last
        // error.
        const DWORD error = ::GetLastError();
        return Refuse(path, "cannot be held (error " + std::to_string(error) + ")");
    }
    std::uint64_t size = 0;
    core::Sha256Digest digest{};
    DWORD error = 0;
    if (!sys::HashThroughHandle(file.Get(), size, digest, error))
        return Refuse(path, "cannot be read (error " + std::to_string(error) + ")");
    if (size != sealed->size || digest != sealed->digest)
        return Refuse(path, "differs");
    // Reached by a matching file alone; the refusals above leave m_held as it was.
    m_held.push_back(std::move(file));
    return true;
}

bool DepotSeal::StageCopy(const std::string& depot, const std::string& path, HANDLE folder, const std::string& name,
                          win::Handle& held)
{
    // Emptied first, so that no early return leaves the caller with a handle from a previous call.
    held.Close();
    // Unlike Hold, an unsealed program is refused here: without an entry there is nothing to
    // compare the copy with.
    const core::SealedFile* sealed = m_sealed ? Find(depot, path) : nullptr;
    if (sealed == nullptr) {
        Logger::Error("Startup::SRun::Start::sealed depot", path + " is not part of the sealed depot");
        return false;
    }
    std::vector<char> buffer;
    DWORD error = staging::CopySealed(folder, name, path, *sealed, buffer);
    if (error == staging::kNotAsSealed)
        return Refuse(path, "differs");
    if (error != ERROR_SUCCESS)
        return Refuse(path, "cannot be copied to the staging folder (error " + std::to_string(error) + ")");
    // The copy's own handle shared nothing, but between its closing and this
    // hold the copy was open to others: it is hashed again through the hold.
    error = win::HoldFileIn(folder, name, held);
    if (error != ERROR_SUCCESS)
        return Refuse(path, "its copy in the staging folder cannot be held (error " + std::to_string(error) + ")");
    std::uint64_t size = 0;
    core::Sha256Digest digest{};
    // A failed read ends the test before size and digest are looked at. The handle is closed on
    // refusal, so held is filled only when the result is true.
    if (!sys::HashThroughHandle(held.Get(), size, digest, error) || size != sealed->size || digest != sealed->digest) {
        held.Close();
        return Refuse(path, "its copy in the staging folder was changed");
    }
    return true;
}

bool DepotSeal::Names(const std::string& depot, const std::string& path) const
{
    return m_sealed && Find(depot, path) != nullptr;
}

bool DepotSeal::Covers(const std::string& depot, const std::string& path) const
{
    // m_sealed is tested first because Names is false for an unsealed program, which has to pass
    // here.
    if (!m_sealed || Names(depot, path))
        return true;
    Logger::Error("Startup::SRun::Start::sealed depot", path + " is not part of the sealed depot");
    return false;
}

// Always false, so a caller can log and fail in one return. The reason completes the sentence
// after "it", as in "it differs".
bool DepotSeal::Refuse(const std::string& path, const std::string& why)
{
    Logger::Error("Startup::SRun::Start::sealed depot", path + " does not match the sealed depot: it " + why);
    return false;
}
