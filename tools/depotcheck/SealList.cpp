#include "SealList.h"

#include <windows.h>

#include <cstdio>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "config/ConfigKeys.h"
#include "config/Constants.h"
#include "config/DataControl.h"
#include "config/RunSettings.h"
#include "core/TargetPath.h"
#include "run/PackagePlace.h"
#include "staging/CopyFiles.h"
#include "sys/EnvCalls.h"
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
    core::Sha256 hash;
    std::vector<unsigned char> buffer(1 << 20);
    std::uint64_t size = 0;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(handle.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            error = ::GetLastError();
            return false;
        }
        if (got == 0)
            break;
        hash.Update(buffer.data(), got);
        size += got;
    }
    file.size = size;
    file.digest = hash.Final();
    return true;
}

// Every file and folder name below a folder, by its path from there.
void TreeNames(const std::string& folder, const std::string& relative, std::vector<std::string>& names)
{
    WIN32_FIND_DATAW entry;
    win::FindHandle find(::FindFirstFileW(win::ToWide(folder + "\\*").c_str(), &entry));
    if (!find.IsValid())
        return;
    do {
        const std::string name = win::ToUtf8(entry.cFileName);
        if (name == "." || name == "..")
            continue;
        const std::string path = relative.empty() ? name : relative + "\\" + name;
        names.push_back(path);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && names.size() < 1000000)
            TreeNames(folder + "\\" + name, path, names);
    } while (::FindNextFileW(find.Get(), &entry));
}

class SealLister {
public:
    SealLister(const CheckArgs& args, Report& report) : m_args(args), m_report(report)
    {
        const std::string full = win::FullPathName(args.depot);
        m_depot = full.empty() ? args.depot : full;
        while (m_depot.size() > 3 && m_depot.back() == '\\')
            m_depot.pop_back();
        if (m_depot.size() == 3 && m_depot[1] == ':')
            m_depot.pop_back(); // a drive root is "D:", as the run's startup location
        m_manifest.program = args.exeName;
    }

    core::SealManifest Take() { return std::move(m_manifest); }

    void SetupData()
    {
        AddFile(DataControl::SetupDataPath(m_depot, AppNameOf(m_args.exeName)), "", "");
    }

    // What a run on `platform` reads: its launch configuration and master
    // properties file, its runtime package, and its copy entries.
    void Platform(const std::string& platform)
    {
        m_section = "[" + platform + "]";
        const std::string iniPath = EnvCalls::ToBackslashes(
            DataControl::GetSetupDataFor(platform, m_depot, AppNameOf(m_args.exeName)));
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
                  "source not found: " + entry.source +
                      "; a sealed depot holds every file its entries name (remove the entry, or add the source)");
            return;
        }
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            const auto relative = Relative(entry.source, key);
            if (relative && m_trees.insert(core::SealPathKey(*relative)).second) {
                core::SealedTree tree{*relative, {}};
                TreeNames(entry.source, "", tree.names);
                m_manifest.trees.push_back(std::move(tree));
            }
        }
        const CopyNode* first = engine.Tail();
        engine.ListCopyEntry(entry);
        for (const CopyNode* node = first; node != nullptr && node != engine.Tail(); node = node->next)
            AddFile(node->source, key, m_section);
    }

    // The path relative to the depot, or nothing (with an ERROR) for a path
    // outside it.
    std::optional<std::string> Relative(const std::string& path, const std::string& key)
    {
        const auto resolved = core::ResolvePath(path);
        const auto depot = core::ResolvePath(m_depot);
        if (resolved && depot && core::StaysInside(*depot, *resolved) && resolved->size() > depot->size() + 1 &&
            resolved->compare(0, depot->size(), *depot) == 0 && (*resolved)[depot->size()] == '\\') {
            std::string relative = resolved->substr(depot->size() + 1);
            if (core::IsSealablePath(relative))
                return relative;
        }
        Error(key, m_section, "outside the depot: " + path + "; a sealed depot reads only its own files");
        return std::nullopt;
    }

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

    void Error(const std::string& key, const std::string& section, const std::string& text)
    {
        m_report.Add(Level::kError, m_args.exeName, section, key, "cannot seal: " + text);
    }

    const CheckArgs& m_args;
    Report& m_report;
    std::string m_depot;
    std::string m_section;
    core::SealManifest m_manifest;
    std::set<std::string> m_hashed; // the keys of the files hashed so far
    std::set<std::string> m_trees;  // the keys of the trees listed so far
};

} // namespace

core::SealManifest ListSealedFiles(const CheckArgs& args, Report& report)
{
    SealLister lister(args, report);
    lister.SetupData();
    for (const char* platform : {Platform::kWin, Platform::kWx6})
        lister.Platform(platform);
    return lister.Take();
}

void WriteSealFile(const std::string& path, const core::SealManifest& manifest, Report& report)
{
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
