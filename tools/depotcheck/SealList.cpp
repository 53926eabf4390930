/*
 * Lists what a run on either platform reads from a depot, as file sizes and SHA-256 digests plus
 * the names below each copied folder, and either writes that list as a seal manifest or compares
 * it with the one the program carries. Both uses go through ListFiles(), so sealing and comparing
 * read the depot in the same way. What cannot be listed becomes an error in the Report:
 * CompareWithSeal() counts those as differences, and WriteSealFile() refuses to write because of
 * them, so it must get the same Report that ListSealedFiles() filled.
 */
#include "SealList.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "CheckFiles.h"
#include "config/ConfigKeys.h"
#include "config/Constants.h"
#include "config/DataControl.h"
#include "config/RunSettings.h"
#include "core/WindowsNames.h"
#include "run/PackagePlace.h"
#include "staging/CopyFiles.h"
#include "sys/EnvCalls.h"
#include "sys/FileHash.h"
#include "sys/Platform.h"
#include "win/Handle.h"
#include "win/Utf.h"

namespace depotcheck {

namespace {

// The copy engine of a run on the platform named, without options.
class SealEngine : public CCopyFiles {
public:
    SealEngine(const std::string& depot, const std::string& staging, const std::string& platform)
        : CCopyFiles(depot, staging, RunSettings{})
    {
        m_platform = platform;
    }
};

// The file's size and SHA-256, read through one handle that lets nobody
// write the file meanwhile. False with the system's error code.
bool HashFile(const std::string& path, core::SealedFile& file, DWORD& error)
{
    win::Handle handle(::CreateFileW(win::ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle.IsValid()) {
        error = ::GetLastError();
        return false;
    }
    return sys::HashThroughHandle(handle.Get(), file.size, file.digest, error);
}

// The depot folder as the run's startup location names it: a full path
// without a trailing backslash, a drive root as "D:".
std::string DepotFolder(const std::string& given)
{
    // The loop stops at three characters so that a drive root is still recognizable afterwards:
    // "D:\kit\" becomes "D:\kit", while "D:\" passes the loop and then becomes "D:". Callers can
    // therefore append a backslash and a name in both cases. When no full path can be had, the
    // given text is used.
    const std::string full = win::FullPathName(given);
    std::string depot = full.empty() ? given : full;
    while (depot.size() > 3 && depot.back() == '\\')
        depot.pop_back();
    if (depot.size() == 3 && depot[1] == ':')
        depot.pop_back();
    return depot;
}

// Builds one manifest for all platforms: SetupData() first, then Platform() for each code, and
// Take() last, because it moves the manifest out. The sets of keys are shared between the
// platforms, so a file or tree that both of them read is listed once.
class SealLister {
public:
    // Comparing: the findings speak of a sealed depot that no longer matches,
    // not of one that cannot be sealed.
    SealLister(const CheckArgs& args, Report& report, bool comparing)
        : m_args(args), m_report(report), m_comparing(comparing), m_depot(DepotFolder(args.depot))
    {
        m_manifest.program = args.exeName;
    }

    core::SealManifest Take() { return std::move(m_manifest); }

    void SetupData() { AddFile(DataControl::SetupDataPath(m_depot, AppNameOf(m_args.exeName)), "", ""); }

    // What a run on `platform` reads: its launch configuration and master
    // properties file, its runtime package, and its copy entries.
    void Platform(const std::string& platform)
    {
        m_section = "[" + platform + "]";
        const std::string iniPath =
            EnvCalls::ToBackslashes(DataControl::GetSetupDataFor(platform, m_depot, AppNameOf(m_args.exeName)));
        // Everything below is looked up in this configuration, so without it the rest of the
        // platform is skipped. A configuration that was hashed before still counts as added.
        if (!AddFile(iniPath, "inifile", ""))
            return;
        SealEngine engine(m_depot, m_args.staging, platform);
        // The run makes its own folder current; a relative master file is read from there.
        ::SetCurrentDirectoryW(win::ToWide(m_depot.size() == 2 ? m_depot + "\\" : m_depot).c_str());
        engine.GetProperties(iniPath, m_depot);
        if (DataControl::IniKeyExists(ConfigKey::kPropertiesSection, ConfigKey::kMasterProp, iniPath)) {
            const std::string value = EnvCalls::ToBackslashes(
                DataControl::ReadIniValue(ConfigKey::kPropertiesSection, ConfigKey::kMasterProp, iniPath));
            const std::string master = DataControl::LocateMaster(value, DataControl::ConfigDir(iniPath));
            // The run reads a master file only where there is one.
            if (EnvCalls::OpensForReading(master))
                AddFile(master, ConfigKey::kMasterProp, "[properties]");
        }

        const std::string jre = EnvCalls::ToBackslashes(engine.GetProperty(platform, ConfigKey::kJre, iniPath));
        const std::string jreTarget = engine.GetProperty(platform, ConfigKey::kJreTarget, iniPath);
        if (!jre.empty())
            AddFile(PlacePackage(m_depot, m_args.staging, jre, jreTarget).packagePath, ConfigKey::kJre, m_section);

        staging::CopyEntry entry;
        // The first number that ReadCopyEntry() refuses ends the list: when it refuses 3, entry 4
        // is not looked at.
        for (int n = 1; n <= 999 && engine.ReadCopyEntry(n, iniPath, entry); ++n)
            CopyEntry(engine, entry);
    }

private:
    void CopyEntry(SealEngine& engine, const staging::CopyEntry& entry)
    {
        const std::string key = "copy" + std::to_string(entry.number);
        const DWORD attributes = ::GetFileAttributesW(win::ToWide(entry.source).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            Error(key, m_section,
                  m_comparing ? entry.source + " is missing: the depot does not match the sealed depot"
                              : "source not found: " + entry.source +
                                    "; a sealed depot holds every file its entries name (remove the entry, or add "
                                    "the source)");
            return;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            const auto relative = Relative(entry.source, key);
            // The set's insert tells whether the tree is new, so a folder named by several entries
            // or by both platforms is walked for its names once. The names are kept relative to
            // the tree; CompareTrees() puts the tree's path in front again.
            if (relative && m_trees.insert(core::SealPathKey(*relative)).second) {
                core::SealedTree tree{*relative, {}};
                ListBelow(entry.source, '\\', [&](const FoundEntry& found) { tree.names.push_back(found.path); });
                m_manifest.trees.push_back(std::move(tree));
            }
        }
        // The tail is taken before the listing because the list keeps growing from entry to entry.
        // The nodes from the old tail up to the new one, which is itself left out, are those of
        // this entry. When the listing adds nothing, both are the same node and the loop does not
        // run.
        const CopyNode* first = engine.Tail();
        engine.ListCopyEntry(entry);
        for (const CopyNode* node = first; node != nullptr && node != engine.Tail(); node = node->next)
            AddFile(node->source, key, m_section);
    }

    // The path relative to the depot, or nothing (with an ERROR) for a path
    // outside it.
    std::optional<std::string> Relative(const std::string& path, const std::string& key)
    {
        if (auto relative = core::PathInDepot(m_depot, path))
            return relative;
        Error(key, m_section,
              m_comparing ? path + " is not part of the sealed depot (it lies outside the depot)"
                          : "outside the depot: " + path + "; a sealed depot reads only its own files");
        return std::nullopt;
    }

    // True when the file is in the manifest, whether added now or earlier; false when it lies
    // outside the depot or cannot be read, with an error reported. The key is remembered only
    // after the hash succeeded, so a file that failed is tried again for the next platform, and
    // the Report joins that section to the first finding.
    bool AddFile(const std::string& path, const std::string& key, const std::string& section)
    {
        const auto relative = Relative(path, key);
        if (!relative)
            return false;
        const std::string place = core::SealPathKey(*relative);
        if (m_hashed.count(place) != 0)
            return true;
        core::SealedFile file;
        file.path = *relative;
        DWORD error = 0;
        if (!HashFile(path, file, error)) {
            Error(key, section, "cannot be read to seal it (error " + std::to_string(error) + "): " + path);
            return false;
        }
        m_hashed.insert(place);
        m_manifest.files.push_back(std::move(file));
        return true;
    }

    // The finding names the program as its file; the path concerned stands in the text.
    void Error(const std::string& key, const std::string& section, const std::string& text)
    {
        m_report.Add(Level::kError, m_args.exeName, section, key, (m_comparing ? "" : "cannot seal: ") + text);
    }

    const CheckArgs& m_args;
    Report& m_report;
    const bool m_comparing;
    const std::string m_depot;
    // Set by Platform() and used by CopyEntry() and Relative(). It is still empty during
    // SetupData(), whose findings therefore name no section.
    std::string m_section;
    core::SealManifest m_manifest;
    std::set<std::string> m_hashed; // the keys of the files hashed so far
    std::set<std::string> m_trees;  // the keys of the trees listed so far
};

core::SealManifest ListFiles(const CheckArgs& args, Report& report, bool comparing)
{
    SealLister lister(args, report, comparing);
    lister.SetupData();
    for (const char* platform : {Platform::kWin, Platform::kWx6})
        lister.Platform(platform);
    return lister.Take();
}

// The seal a program carries, read as data (the program never runs): true
// with its text, false when it carries none.
bool ReadSealOf(const std::string& program, std::string& text)
{
    const HMODULE module = ::LoadLibraryExW(win::ToWide(program).c_str(), nullptr,
                                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr)
        return false;
    const std::wstring name = win::ToWide(core::kSealResourceName);
    const HRSRC found = ::FindResourceW(module, name.c_str(), MAKEINTRESOURCEW(10)); // RT_RCDATA
    const HGLOBAL loaded = found != nullptr ? ::LoadResource(module, found) : nullptr;
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    // The bytes lie inside the loaded module, so they must be copied before FreeLibrary(). After
    // that, the pointer is only compared with null.
    if (bytes != nullptr)
        text.assign(static_cast<const char*>(bytes), ::SizeofResource(module, found));
    ::FreeLibrary(module);
    return bytes != nullptr;
}

// The manifest sorted as a reader finds entries in it.
bool Sorted(const core::SealManifest& manifest, core::SealManifest& sorted, std::string& error)
{
    std::string text;
    // The list passes through the manifest's text form, so it is read by the same code as the seal
    // it is compared with. A failed write skips the reading, and `error` keeps the reason.
    return core::WriteSealManifest(manifest, text, error) && core::ReadSealManifest(text, sorted, error);
}

// A tree's names against its seal; a name already reported as a file is not
// reported again.
void CompareTrees(const core::SealedTree& now, const core::SealedTree& sealed, const core::SealManifest& filesNow,
                  const core::SealManifest& filesSealed, Report& report, int& differences)
{
    // Names are matched by their key, while the name as found is kept for the message. Of two
    // names with the same key the first one stays.
    const auto keys = [](const std::vector<std::string>& names) {
        std::map<std::string, std::string> byKey;
        for (const std::string& name : names)
            byKey.emplace(core::SealPathKey(name), name);
        return byKey;
    };
    const auto namesNow = keys(now.names);
    const auto namesSealed = keys(sealed.names);
    // A file added to a copied folder is in the current file list too, where CompareWithSeal() has
    // already reported it. Only names without an entry there are reported here.
    for (const auto& [key, name] : namesNow)
        if (namesSealed.count(key) == 0 && core::FindSealedFile(filesNow, now.path + "\\" + name) == nullptr) {
            report.Add(Level::kError, now.path + "\\" + name, "", "", "is not part of the sealed depot (added)");
            ++differences;
        }
    // The other direction looks in the sealed files instead, since a file that has gone is
    // reported from that list.
    for (const auto& [key, name] : namesSealed)
        if (namesNow.count(key) == 0 && core::FindSealedFile(filesSealed, sealed.path + "\\" + name) == nullptr) {
            report.Add(Level::kError, sealed.path + "\\" + name, "", "",
                       "is missing: the depot does not match the sealed depot");
            ++differences;
        }
}

} // namespace

// Compares in both directions, files first and then trees, because CompareTrees() relies on the
// file differences being reported already. Each difference is an error and raises `differences`;
// only a count of zero gives the closing line that the depot matches.
void CompareWithSeal(const CheckArgs& args, Report& report)
{
    const std::string depot = DepotFolder(args.depot);
    std::string text;
    if (!ReadSealOf(depot + "\\" + args.exeName, text))
        return; // not sealed: nothing to compare
    core::SealManifest sealed;
    std::string error;
    if (!core::ReadSealManifest(text, sealed, error)) {
        report.Add(Level::kError, args.exeName, "", "", "its seal cannot be read: " + error);
        return;
    }
    int differences = 0;
    if (core::CompareWindowsNames(sealed.program, args.exeName) != 0) {
        report.Add(Level::kError, args.exeName, "", "",
                   "sealed as " + sealed.program + ": a program of another name reads another setup data file, " +
                       "which is not part of the sealed depot");
        ++differences;
    }
    // The listing reports its own errors, such as a missing source. The rise in the error count
    // adds them to the differences, so that they too prevent the line saying that everything
    // matches.
    const int errorsBefore = report.Errors();
    core::SealManifest now;
    if (!Sorted(ListFiles(args, report, true), now, error)) {
        report.Add(Level::kError, args.exeName, "", "", "the depot cannot be compared with its seal: " + error);
        return;
    }
    differences += report.Errors() - errorsBefore;

    for (const core::SealedFile& file : now.files) {
        const core::SealedFile* seal = core::FindSealedFile(sealed, file.path);
        // Sizes are compared first because they make the clearer message: a file of 10 bytes
        // sealed with 12 reads "10 bytes, sealed with 12". The digest is named only when the sizes
        // are equal.
        if (seal == nullptr) {
            report.Add(Level::kError, file.path, "", "", "is not part of the sealed depot");
            ++differences;
        } else if (seal->size != file.size || seal->digest != file.digest) {
            report.Add(Level::kError, file.path, "", "",
                       "does not match the sealed depot (" +
                           (seal->size != file.size
                                ? std::to_string(file.size) + " bytes, sealed with " + std::to_string(seal->size)
                                : std::string("another SHA-256 than sealed")) +
                           ")");
            ++differences;
        }
    }
    for (const core::SealedFile& file : sealed.files) {
        if (core::FindSealedFile(now, file.path) != nullptr)
            continue;
        // Tells a file that is still in the depot but no longer read by a run from one that is
        // gone.
        const bool exists =
            ::GetFileAttributesW(win::ToWide(depot + "\\" + file.path).c_str()) != INVALID_FILE_ATTRIBUTES;
        report.Add(Level::kError, file.path, "", "",
                   exists ? "is sealed, and no run reads it now: the depot does not match the sealed depot"
                          : "is missing: the depot does not match the sealed depot");
        ++differences;
    }
    for (const core::SealedTree& tree : now.trees) {
        if (const core::SealedTree* seal = core::FindSealedTree(sealed, tree.path)) {
            CompareTrees(tree, *seal, now, sealed, report, differences);
        } else {
            report.Add(Level::kError, tree.path, "", "", "is a copied tree not part of the sealed depot");
            ++differences;
        }
    }
    for (const core::SealedTree& tree : sealed.trees)
        if (core::FindSealedTree(now, tree.path) == nullptr) {
            report.Add(Level::kError, tree.path, "", "",
                       "is a sealed tree that no run copies now: the depot does not match the sealed depot");
            ++differences;
        }
    if (differences == 0)
        report.Add(Level::kInfo, args.exeName, "", "",
                   "sealed depot: every file a run reads matches the seal (" + std::to_string(now.files.size()) +
                       " files, " + std::to_string(now.trees.size()) + " copied trees)");
}

// On errors the manifest returned is incomplete; the Report is what tells.
core::SealManifest ListSealedFiles(const CheckArgs& args, Report& report)
{
    return ListFiles(args, report, false);
}

void WriteSealFile(const std::string& path, const core::SealManifest& manifest, Report& report)
{
    // This comes before the file is opened, so a refusal leaves an older manifest at `path`
    // untouched. The text below is likewise built in full first, since opening with "wb" empties
    // the file.
    if (report.ExitCode() != kExitSound) {
        if (report.Errors() == 0)
            report.Add(Level::kError, manifest.program, "", "",
                       "not sealed: a check could not be made here, and only a depot checked whole is sealed");
        else
            report.Add(Level::kError, manifest.program, "", "", "not sealed: the depot has errors (above)");
        return;
    }
    std::string text, error;
    if (!core::WriteSealManifest(manifest, text, error)) {
        report.Add(Level::kError, manifest.program, "", "", "cannot seal: " + error);
        return;
    }
    FILE* file = ::_wfopen(win::ToWide(path).c_str(), L"wb");
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
    // write. The file is closed after a short write as well.
    if (file != nullptr && std::fclose(file) != 0)
        written = false;
    if (!written) {
        report.Add(Level::kError, manifest.program, "", "", "the seal manifest cannot be written: " + path);
        return;
    }
    std::size_t names = 0;
    for (const core::SealedTree& tree : manifest.trees)
        names += tree.names.size();
    report.Add(Level::kInfo, manifest.program, "", "",
               "seal manifest written: " + std::to_string(manifest.files.size()) + " files, " +
                   std::to_string(manifest.trees.size()) + " copied trees with " + std::to_string(names) +
                   " names: " + path);
}

} // namespace depotcheck
