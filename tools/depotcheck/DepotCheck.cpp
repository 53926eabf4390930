#include "DepotCheck.h"

#include "PackageCheck.h"
#include "Locate.h"
#include "RecordCapture.h"
#include "Spelling.h"
#include "TrialUnpack.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "config/ConfigKeys.h"
#include "config/Constants.h"
#include "config/DataControl.h"
#include "config/IniFile.h"
#include "config/RunSettings.h"
#include "log/Logger.h"
#include "log/MessageDisplay.h"
#include "run/LaunchCmd.h"
#include "run/PackagePlace.h"
#include "staging/CopyFiles.h"
#include "core/TargetPath.h"
#include "core/WindowsNames.h"
#include "sys/EnvCalls.h"
#include "sys/ExeProc.h"
#include "win/Handle.h"
#include "win/Utf.h"

namespace depotcheck {

namespace {

constexpr const char* kPropertiesSection = ConfigKey::kPropertiesSection;

// The copy engine as the run builds it, for a platform code chosen here rather
// than the one this process runs as.
class PlatformEngine : public CCopyFiles {
public:
    PlatformEngine(const std::string& depot, const std::string& staging, const std::string& platform)
        : CCopyFiles(depot, staging, RunSettings{})
    {
        m_platform = platform;
    }
};

std::string FullPathOf(const std::string& path)
{
    const std::string full = win::FullPathName(path);
    return full.empty() ? path : full;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    const std::wstring wideA = win::ToWide(a);
    const std::wstring wideB = win::ToWide(b);
    return wideA.size() == wideB.size() &&
           ::CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, wideA.c_str(), static_cast<int>(wideA.size()),
                            wideB.c_str(), static_cast<int>(wideB.size())) == CSTR_EQUAL;
}

// The same place, once "." and ".." are resolved by the staging rule.
bool SamePlace(const std::string& a, const std::string& b)
{
    const auto first = core::ResolvePath(a);
    const auto second = core::ResolvePath(b);
    return first && second && EqualNoCase(*first, *second);
}

std::string Section(const std::string& name)
{
    return "[" + name + "]";
}

// The package reader's source for a file opened here.
class HandleSource : public runtimepack::Source {
public:
    explicit HandleSource(HANDLE file) : m_file(file) {}
    bool ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length) override
    {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD read = 0;
        return length <= MAXDWORD && ::ReadFile(m_file, buffer, static_cast<DWORD>(length), &read, &at) &&
               read == length;
    }

private:
    HANDLE m_file;
};

// What a program file's headers say of it, read by the package reader: the
// headers alone, never the whole file.
struct FileFacts {
    bool readFailed = false;
    runtimepack::ProgramHeader header;
};

FileFacts ReadFileFacts(const std::string& path)
{
    FileFacts facts;
    win::Handle file(::CreateFileW(win::ToWide(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.IsValid() || !::GetFileSizeEx(file.Get(), &size)) {
        facts.readFailed = true;
        return facts;
    }
    HandleSource source(file.Get());
    facts.readFailed = runtimepack::ReadProgramHeader(source, static_cast<std::uint64_t>(size.QuadPart),
                                                      facts.header) != runtimepack::Fault::None;
    return facts;
}

// Whether a 32-bit program that did not start failed for want of a 32-bit
// side: a 64-bit system (Windows runs every sound 32-bit program there, Wine
// only with its 32-bit part installed).
bool On64BitSystem()
{
    SYSTEM_INFO system{};
    ::GetNativeSystemInfo(&system);
    return system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

// Every file and folder below a folder, by its path from there ('\\' between
// names): listed, never opened, so a device name is seen as a name.
void NamesBelow(const std::string& folder, const std::string& relative, std::vector<std::string>& names)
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
            NamesBelow(folder + "\\" + name, path, names);
    } while (::FindNextFileW(find.Get(), &entry));
}

// Every section of an INI file with its keys' names, as the profile reader
// lists them.
std::vector<IniSection> ReadSections(const std::string& file)
{
    std::vector<IniSection> sections;
    std::vector<wchar_t> names(1 << 16);
    const DWORD length = ::GetPrivateProfileStringW(nullptr, nullptr, L"", names.data(),
                                                    static_cast<DWORD>(names.size()), win::ToWide(file).c_str());
    for (std::size_t at = 0; at < length && names[at] != L'\0';) {
        const std::wstring name(names.data() + at);
        at += name.size() + 1;
        IniSection section;
        section.name = win::ToUtf8(name);
        section.keys = IniFile::ReadKeyNames(section.name, file);
        sections.push_back(std::move(section));
    }
    return sections;
}

// The package reader over a file opened here: list its entries, or read it
// whole (on this thread: a check has time, and needs no thread pool).
runtimepack::PackageInfo ReadPackage(const std::string& path,
                                     const std::function<void(const runtimepack::Entry&)>* each)
{
    runtimepack::PackageInfo info;
    win::Handle file(::CreateFileW(win::ToWide(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.IsValid() || !::GetFileSizeEx(file.Get(), &size)) {
        info.fault = runtimepack::Fault::ReadFailed;
        return info;
    }
    HandleSource source(file.Get());
    const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
    if (each != nullptr)
        return runtimepack::ListSource(source, bytes, *each);
    runtimepack::InPlaceWorkers workers;
    return runtimepack::TestSource(source, bytes, workers);
}

std::string MachineName(std::uint16_t machine)
{
    char hex[7];
    return runtimepack::MachineName(machine, hex);
}

// A path as the file system tells places apart: "." and ".." resolved, and
// upper case by the system's invariant rules, which know every script, not
// only A-Z. Empty when it does not resolve.
std::string PlaceKey(const std::string& path)
{
    const auto resolved = core::ResolvePath(path);
    if (!resolved)
        return std::string();
    std::wstring wide = win::ToWide(*resolved);
    if (wide.empty())
        return std::string();
    std::wstring upper(wide.size(), L'\0');
    const int length = ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.c_str(), static_cast<int>(wide.size()),
                                      upper.data(), static_cast<int>(upper.size()));
    if (length > 0) {
        upper.resize(static_cast<std::size_t>(length));
        wide = upper;
    }
    return win::ToUtf8(wide);
}

// The folders a path lies in, nearest first, down to (not including) `root`.
std::vector<std::string> FoldersAbove(const std::string& path, const std::string& root)
{
    std::vector<std::string> folders;
    std::string folder = path;
    for (auto cut = folder.rfind('\\'); cut != std::string::npos && cut > root.size(); cut = folder.rfind('\\')) {
        folder.resize(cut);
        folders.push_back(folder);
    }
    return folders;
}

// One platform code's reading of the depot.
class PlatformCheck {
public:
    PlatformCheck(const CheckArgs& args, const std::string& depot, const std::string& platform,
                  const FileFacts& setupFacts, Report& report, TrialUnpacks& unpacks, std::set<std::string>& namesRead)
        : m_args(args), m_depot(depot), m_platform(platform), m_section(Section(platform)), m_setupFacts(setupFacts),
          m_report(report), m_unpacks(unpacks), m_namesRead(namesRead)
    {
    }

    void Run(const std::string& dataPath, const std::string& dataName)
    {
        if (!FindConfiguration(dataPath, dataName))
            return;
        // Keys and sections no run reads, once per file whichever platforms read it.
        if (m_namesRead.insert(PlaceKey(m_iniPath)).second)
            for (const NameFinding& finding : CheckLaunchNames(ReadSections(m_iniPath)))
                m_report.Add(Level::kWarning, m_iniName, finding.section, finding.key, finding.text);
        // Settings of a run without options: no command-line overrides.
        m_engine = std::make_unique<PlatformEngine>(m_depot, m_args.staging, m_platform);
        if (!LoadProperties())
            return;
        CheckPackage();
        CheckCopies();
        CheckTargetsInsideFiles();
        CheckLauncher();
        Total();
    }

private:
    void Add(Level level, const std::string& key, const std::string& text)
    {
        m_report.Add(level, m_iniName, m_section, key, text);
    }

    // The launch configuration that the setup data file names for this platform.
    bool FindConfiguration(const std::string& dataPath, const std::string& dataName)
    {
        const std::string named = DataControl::ReadIniValue(m_platform, ConfigKey::kIniFile, dataPath);
        if (named.empty()) {
            m_report.Add(Level::kError, dataName, m_section, "inifile",
                         "key missing in " + m_section + " and [default]: no launch configuration");
            return false;
        }
        m_iniPath =
            EnvCalls::ToBackslashes(DataControl::GetSetupDataFor(m_platform, m_depot, AppNameOf(m_args.exeName)));
        m_iniName = EnvCalls::ToBackslashes(named);
        if (!EnvCalls::OpensForReading(m_iniPath)) {
            m_report.Add(Level::kError, dataName, m_section, "inifile",
                         "launch configuration not found or cannot be opened: " + m_iniPath);
            return false;
        }
        return true;
    }

    // The records of the Bootstrap's code while `step` runs that say the run
    // goes wrong, as findings under `key`.
    template <class Step> void ReportErrors(const std::string& section, const std::string& key, Step step)
    {
        std::vector<Record> records;
        {
            RecordCapture capture(records);
            step();
        }
        for (const Record& record : records)
            if (record.level == "ERROR:")
                m_report.Add(Level::kError, m_iniName, section, key, TagDetail(record.tag) + ": " + record.value);
            else if (IsEncodingWarning(record))
                m_report.Add(Level::kWarning, m_iniName, section, key, TagDetail(record.tag));
    }

    bool LoadProperties()
    {
        // The load refuses a property that expands beyond the bound, and the run stops.
        int loaded = 0;
        ReportErrors("[properties]", "", [&] { loaded = m_engine->GetProperties(m_iniPath, m_depot); });
        if (!loaded) {
            Add(Level::kError, "", "the properties could not be loaded: the run stops here");
            return false;
        }
        if (DataControl::IniKeyExists(kPropertiesSection, ConfigKey::kMasterProp, m_iniPath)) {
            const std::string value = EnvCalls::ToBackslashes(
                DataControl::ReadIniValue(kPropertiesSection, ConfigKey::kMasterProp, m_iniPath));
            const std::string master = DataControl::LocateMaster(value, DataControl::ConfigDir(m_iniPath));
            if (IniFile::ReadKeyNames(kPropertiesSection, master).empty())
                m_report.Add(Level::kWarning, m_iniName, "[properties]", ConfigKey::kMasterProp,
                             "master properties file not found or without [properties]: " + master);
        }
        for (const PropertyNode* node = &m_engine->Properties(); node != nullptr; node = node->next) {
            if (node->name.empty())
                continue;
            const std::string expanded = m_engine->ExpandProperties("<" + node->name + ">");
            for (const std::string& left : LeftPlaceholders(expanded))
                m_report.Add(Level::kWarning, m_iniName, "[properties]", node->name,
                             "unknown placeholder " + left + " left in its value: " + expanded);
        }
        return true;
    }

    // A launch key as the run reads it; an unknown placeholder left in it is an
    // error, since no path can hold "<" or ">".
    std::string LaunchKey(const std::string& key)
    {
        std::string value;
        // A value that expands beyond the bound is logged and read as empty.
        ReportErrors(m_section, key, [&] { value = m_engine->GetProperty(m_platform, key, m_iniPath); });
        ReportPlaceholders(key, value);
        return value;
    }

    bool ReportPlaceholders(const std::string& key, const std::string& value)
    {
        const auto left = LeftPlaceholders(value);
        for (const std::string& name : left)
            Add(Level::kError, key, "unknown placeholder " + name + ": " + value);
        return !left.empty();
    }

    void CheckPackage()
    {
        const std::string jre = EnvCalls::ToBackslashes(LaunchKey(ConfigKey::kJre));
        const std::string jreTarget = LaunchKey(ConfigKey::kJreTarget);
        m_place = PlacePackage(m_depot, m_args.staging, jre, jreTarget);
        if (jre.empty()) {
            Add(Level::kError, "jre", "key missing in " + m_section + " and [default]: no runtime package");
            m_packageOk = false;
            return;
        }
        if (!staging::FitsPathField(m_place.packagePath))
            Add(Level::kError, "jre", "path too long (260 characters or more): " + m_place.packagePath);
        if (!EnvCalls::OpensForReading(m_place.packagePath)) {
            Add(Level::kError, "jre", "runtime package not found or cannot be opened: " + m_place.packagePath);
            m_packageOk = false;
            return;
        }
        // The run refuses an unpack folder outside the staging folder, and cannot
        // make one too long to hold files.
        if (!m_engine->TargetInsideStaging(m_place.unpackDir)) {
            Add(Level::kError, "jretarget", "unpack target outside the staging folder: " + m_place.unpackDir);
            m_packageOk = false;
            return;
        }
        if (!staging::FitsFolderPath(m_place.unpackDir))
            Add(Level::kError, "jretarget", "unpack folder too long (248 characters or more): " + m_place.unpackDir);
        Add(Level::kInfo, "jre", "runtime package " + m_place.packagePath + ", unpacked into " + m_place.unpackDir);
        CheckPackageFile();
        if (!m_args.runPackage)
            return;
        const unsigned limit = m_args.timeoutSeconds;
        const ChildRun& size = m_unpacks.SizeQuery(m_place.packagePath, limit);
        if (!NotRun(size, SizeQueryCommand(m_place.packagePath), "for its size query"))
            return;
        m_packageAsked = true;
        const core::SizeReply reply = core::ParseSizeReply(size.output);
        m_packageSize = reply.status == core::SizeStatus::kSize ? reply.value : 0;
        if (size.exitCode != 0)
            Add(Level::kError, "jre",
                "the package's size query exits " + std::to_string(size.exitCode) + ": " + ExitMeaning(size.exitCode));
        else if (reply.status == core::SizeStatus::kNotASize)
            Add(Level::kError, "jre", "the package answered size=" + reply.numberText + ", which is no size");
        else if (m_packageSize == 0)
            Add(Level::kWarning, "jre", "the package's reply holds no size; the space check counts none for it");
        else
            Add(Level::kInfo, "jre", "unpacked size " + std::to_string(m_packageSize) + " bytes");

        // The unpack request as the run makes it, into a scratch folder.
        m_unpacked = &m_unpacks.Unpack(m_place.packagePath, limit);
        if (!NotRun(m_unpacked->run, UnpackCommand(m_place.packagePath, m_place.unpackDir), "to unpack")) {
            m_unpacked = nullptr;
            return;
        }
        Add(Level::kInfo, "jre",
            "unpacks " + std::to_string(m_unpacked->files.size()) + " files, " + std::to_string(m_unpacked->bytes) +
                " bytes (tried in a scratch folder)");
        if (m_unpacked->run.exitCode != 0) {
            Add(Level::kError, "jre",
                "the package's unpack exits " + std::to_string(m_unpacked->run.exitCode) + ": " +
                    ExitMeaning(m_unpacked->run.exitCode) + "; a run's unpack fails");
            return;
        }
        CompareWithIndex();
        // A package that unpacks nothing leaves the launcher without a runtime,
        // though the run itself goes on.
        if (m_unpacked->files.empty())
            Add(Level::kError, "jre", "the package unpacks no file: the product would find no runtime");
        else if (reply.status == core::SizeStatus::kSize && m_unpacked->bytes > m_packageSize)
            Add(Level::kWarning, "jre",
                "unpacks " + std::to_string(m_unpacked->bytes) + " bytes, more than the " +
                    std::to_string(m_packageSize) + " its reply gives: the space check counts too little");
        // A Linux jlink image packed by mistake unpacks, but no product starts on it.
        if (!m_unpacked->files.empty() &&
            ::GetFileAttributesW(win::ToWide(m_unpacked->folder + "\\bin\\java.exe").c_str()) ==
                INVALID_FILE_ATTRIBUTES)
            Add(Level::kWarning, "jre",
                "the package holds no Windows runtime (no bin\\java.exe): a runtime made by a jlink for another "
                "system? Make it with jlink --module-path <Windows JDK>/jmods");
    }

    static std::string ExitMeaning(unsigned long code)
    {
        switch (code) {
        case 1:
            return "the package did not take the request";
        case 2:
            return "the package is damaged or unsafe";
        case 3:
            return "the package cannot read itself";
        case 4:
            return "the target cannot be written or memory ran out";
        default:
            return "not one of the package's own exit codes";
        }
    }

    // False, with a finding, when the child did not run to its end: a package
    // this machine cannot start because it lacks a 32-bit side, and one that
    // outlasts the limit, are checks not made here, not faults of the depot.
    bool NotRun(const ChildRun& run, const std::string& command, const std::string& purpose)
    {
        if (run.timedOut) {
            Add(Level::kNotChecked, "jre",
                "the package did not end within " + std::to_string(m_args.timeoutSeconds) + " seconds (--timeout) " +
                    purpose + " and was ended; a run waits for it without a limit");
            return false;
        }
        if (run.started)
            return true;
        const std::uint16_t machine = ReadFileFacts(m_place.packagePath).header.machine;
        const std::string why = WhyNotStarted(command, machine);
        if (machine == runtimepack::kMachineI386 && m_packageChecked && On64BitSystem())
            Add(Level::kNotChecked, "jre",
                "a 32-bit package, and this machine starts no 32-bit program (" + why + "): " + kCheckIn32Bit);
        else
            Add(Level::kError, "jre",
                "the package could not be started " + purpose + ": " + command + " (" + why + ")");
        return false;
    }

    // The unpacked tree against the package's index: every file there with its
    // size, and nothing else.
    void CompareWithIndex()
    {
        std::map<std::string, std::int64_t> listed;
        const std::function<void(const runtimepack::Entry&)> each = [&](const runtimepack::Entry& entry) {
            if (entry.kind == runtimepack::kKindFile)
                listed[std::string(entry.path)] = static_cast<std::int64_t>(entry.size);
        };
        ReadPackage(m_place.packagePath, &each);
        std::vector<std::string> missing, extra, sized;
        for (const auto& [path, bytes] : listed) {
            const auto found = m_unpacked->files.find(path);
            if (found == m_unpacked->files.end())
                missing.push_back(path);
            else if (found->second != bytes)
                sized.push_back(path + " (" + std::to_string(found->second) + " of " + std::to_string(bytes) +
                                " bytes)");
        }
        for (const auto& [path, bytes] : m_unpacked->files)
            if (listed.find(path) == listed.end())
                extra.push_back(path);
        const auto some = [](const std::vector<std::string>& names) {
            std::string text;
            for (std::size_t i = 0; i < names.size() && i < 3; ++i)
                text += (i ? ", " : "") + names[i];
            return names.size() > 3 ? text + " and " + std::to_string(names.size() - 3) + " more" : text;
        };
        if (!missing.empty())
            Add(Level::kError, "jre",
                std::to_string(missing.size()) + " files of the package's index not unpacked: " + some(missing));
        if (!sized.empty())
            Add(Level::kError, "jre",
                std::to_string(sized.size()) +
                    " files unpacked with another size than the index gives: " + some(sized));
        if (!extra.empty())
            Add(Level::kError, "jre",
                std::to_string(extra.size()) + " files unpacked that the index does not list: " + some(extra));
    }

    // The package must be one, for a machine that runs wherever setup.exe does.
    void CheckPackageFile()
    {
        const std::string& path = m_place.packagePath;
        const FileFacts facts = ReadFileFacts(path);
        if (facts.readFailed) {
            Add(Level::kError, "jre", "the package cannot be read: " + path);
            return;
        }
        if (!facts.header.program)
            Add(Level::kError, "jre", "not a runtime package: not a Windows program: " + path);
        else
            CheckPackageWhole(path);
        const runtimepack::ProgramHeader& package = facts.header;
        const runtimepack::ProgramHeader& setupHeader = m_setupFacts.header;
        if (!package.program || !setupHeader.program || package.machine == setupHeader.machine)
            return;
        const std::string packageMachine = MachineName(package.machine);
        const std::string setup = MachineName(setupHeader.machine);
        const bool on32 =
            setupHeader.machine == runtimepack::kMachineI386 && package.machine == runtimepack::kMachineAmd64;
        const bool packable =
            setupHeader.machine == runtimepack::kMachineI386 || setupHeader.machine == runtimepack::kMachineAmd64;
        // 64-bit Windows runs 32-bit programs: the run works, with a 32-bit
        // package where a 64-bit one was likely meant.
        if (package.machine == runtimepack::kMachineI386 && setupHeader.machine == runtimepack::kMachineAmd64) {
            Add(Level::kWarning, "jre",
                "the package is an i686 program and " + m_args.exeName +
                    " an x86_64 one: it runs, as a 32-bit program on the 64-bit Windows that " + m_args.exeName +
                    " needs; pack it with --arch x86_64 for a package of its machine: " + path);
            return;
        }
        Add(Level::kError, "jre",
            "the package is an " + packageMachine + " program and " + m_args.exeName + " an " + setup + " one" +
                (on32 ? ": it cannot run on 32-bit Windows, where " + m_args.exeName + " runs" : std::string()) +
                (packable ? "; pack it with --arch " + setup : std::string()) + ": " + path);
    }

    // The package read whole, as runtimepack --test reads it: the trailer,
    // the index, the frame table, every frame decoded and every checksum.
    // Once per package file, whichever platforms name it.
    void CheckPackageWhole(const std::string& path)
    {
        const runtimepack::PackageInfo info = ReadPackage(path, nullptr);
        using runtimepack::Fault;
        if (info.fault == Fault::NoTrailer) {
            Add(Level::kError, "jre",
                "not a runtime package: a program without a package trailer (make it with runtimepack): " + path);
        } else if (info.fault == Fault::BadVersion) {
            Add(Level::kError, "jre",
                "not a runtime package: its trailer gives a format version that no packer writes: " + path);
        } else if (info.fault != Fault::None) {
            Add(Level::kError, "jre",
                std::string("the package is damaged: ") + runtimepack::Describe(info.fault) +
                    (info.at.empty() ? std::string() : " at " + info.at) +
                    (info.twin.empty() ? std::string() : " and " + info.twin) + "; its unpack would fail: " + path);
        } else {
            m_packageChecked = true;
            CheckPackageNames(path);
            Add(Level::kInfo, "jre",
                "the package holds " + std::to_string(info.summary.files) + " files, " +
                    std::to_string(info.summary.folders) + " folders, " + std::to_string(info.summary.totalSize) +
                    " bytes; every frame and checksum sound (format " + std::to_string(info.layout.version) + ")");
        }
    }

    // Two entries of the package that Windows names alike would unpack as one.
    void CheckPackageNames(const std::string& path)
    {
        std::map<std::string, std::string> seen;
        const std::function<void(const runtimepack::Entry&)> each = [&](const runtimepack::Entry& entry) {
            std::string merged;
            std::size_t start = 0;
            const std::string_view name = entry.path;
            while (start <= name.size()) {
                const std::size_t end = std::min(name.find('/', start), name.size());
                merged += (merged.empty() ? "" : "/") + core::WindowsNameKey(name.substr(start, end - start));
                start = end + 1;
            }
            const auto [at, fresh] = seen.emplace(merged, std::string(entry.path));
            if (!fresh && at->second != entry.path)
                Add(Level::kError, "jre",
                    "the package holds " + at->second + " and " + std::string(entry.path) +
                        ", which Windows names alike: the unpack would leave one file for both: " + path);
        };
        ReadPackage(path, &each);
    }

    void CheckCopies()
    {
        staging::CopyEntry entry;
        for (int n = 1; n <= 999; ++n) {
            // A copy value that expands beyond the bound reads as empty: the list ends there.
            bool more = false;
            ReportErrors(m_section, "copy" + std::to_string(n),
                         [&] { more = m_engine->ReadCopyEntry(n, m_iniPath, entry); });
            if (!more)
                break;
            CheckCopy(entry);
        }
    }

    void CheckCopy(const staging::CopyEntry& entry)
    {
        const std::string key = "copy" + std::to_string(entry.number);
        const bool placeholders = ReportPlaceholders(key, entry.source) | ReportPlaceholders(key, entry.target);
        const DWORD attributes = ::GetFileAttributesW(win::ToWide(entry.source).c_str());
        const bool missing = attributes == INVALID_FILE_ATTRIBUTES;
        // The run logs a missing source as a WARNING and goes on.
        if (missing && !placeholders)
            Add(Level::kWarning, key, "source not found: " + entry.source + "; the run goes on without it");

        std::vector<Record> records;
        const CopyNode* first = m_engine->Tail();
        std::int64_t size = 0;
        {
            RecordCapture capture(records);
            size = m_engine->ListCopyEntry(entry);
        }
        int files = 0;
        for (const CopyNode* node = first; node != nullptr && node != m_engine->Tail(); node = node->next) {
            ++files;
            m_staged.emplace_back(node->target, entry.number);
        }
        std::vector<std::string> names; // every name below the source, read by name alone
        if (!missing && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            NamesBelow(entry.source, "", names);
        CheckNames(key, entry.source, names);
        m_copySize = core::AddSizes(m_copySize, size);

        // What the run would log for this entry: its errors and warnings are
        // findings of the same weight. A missing source is reported above; the
        // walk's records of it say the same.
        for (const Record& record : records) {
            if (record.level == "ERROR:")
                Add(Level::kError, key, TagDetail(record.tag) + ": " + record.value);
            else if (!missing)
                Add(Level::kWarning, key, TagDetail(record.tag) + ": " + record.value);
        }
        if (missing)
            return;
        if (files == 0 && records.empty())
            Add(Level::kWarning, key, "stages no file (an empty folder): " + entry.source);
        Add(Level::kInfo, key,
            entry.copy + " -> " + entry.target + ": " + std::to_string(files) + (files == 1 ? " file, " : " files, ") +
                std::to_string(size) + " bytes");
    }

    // Names that Windows refuses or merges, found by name alone (opening a
    // device name would open the device): a device name anywhere in a file's
    // path below the tree, and two paths that Windows names alike.
    void CheckNames(const std::string& key, const std::string& source, const std::vector<std::string>& paths)
    {
        std::map<std::string, std::string> seen; // the key of a path -> the path
        std::set<std::string> devices;
        for (const std::string& path : paths) {
            if (path.empty())
                continue;
            std::string merged;
            std::size_t start = 0;
            while (start <= path.size()) {
                const std::size_t end = std::min(path.find('\\', start), path.size());
                const std::string name = path.substr(start, end - start);
                if (core::IsReservedDeviceName(name) && devices.insert(path.substr(0, end)).second)
                    Add(Level::kError, key,
                        source + "\\" + path.substr(0, end) + ": " + name +
                            " is a device name on Windows; a run fails on it (error 87)");
                merged += (merged.empty() ? "" : "\\") + core::WindowsNameKey(name);
                start = end + 1;
            }
            const auto [at, fresh] = seen.emplace(merged, path);
            if (!fresh && at->second != path)
                Add(Level::kError, key,
                    source + "\\" + at->second + " and " + path +
                        ": Windows names them alike (case, trailing dots or blanks); one would overwrite the other");
        }
    }

    // A file staged where another entry needs a folder: the copy pass cannot
    // make both, whichever comes first. Found through each target's folders,
    // so a tree of many files costs no more than its depth per file.
    void CheckTargetsInsideFiles()
    {
        const std::string root = PlaceKey(m_args.staging);
        std::map<std::string, std::pair<std::string, int>> files; // place -> target as listed, entry
        for (const auto& [target, number] : m_staged)
            files.emplace(PlaceKey(target), std::make_pair(target, number));
        std::set<std::pair<int, std::string>> reported; // one finding per entry and file
        for (const auto& [target, number] : m_staged) {
            for (const std::string& folder : FoldersAbove(PlaceKey(target), root)) {
                const auto file = files.find(folder);
                if (file == files.end() || !reported.emplace(number, folder).second)
                    continue;
                Add(Level::kError, "copy" + std::to_string(number),
                    "target " + target + " lies inside " + file->second.first + ", a file that copy" +
                        std::to_string(file->second.second) + " stages: the copy pass cannot make both");
            }
        }
        // The runtime is unpacked first: a file in its folder's place cannot be copied.
        if (!m_packageOk)
            return;
        const std::string unpackDir = PlaceKey(m_place.unpackDir);
        std::vector<std::string> places = FoldersAbove(unpackDir, root);
        places.insert(places.begin(), unpackDir);
        for (const std::string& place : places) {
            const auto file = files.find(place);
            if (file != files.end())
                Add(Level::kError, "copy" + std::to_string(file->second.second),
                    "target " + file->second.first + " is a file where the runtime is unpacked into " +
                        m_place.unpackDir + ": the copy pass cannot stage it");
        }
    }

    // The launcher must be staged: a copy puts it there, or the package's unpack.
    void CheckLauncher()
    {
        const std::string launch = LaunchKey(ConfigKey::kLaunch);
        if (launch.empty()) {
            Add(Level::kError, "launch", "key missing in " + m_section + " and [default]: no launcher to start");
            return;
        }
        const std::string path = LauncherPath(m_args.staging, launch);
        if (!staging::FitsPathField(path))
            Add(Level::kError, "launch", "path too long (260 characters or more): " + path);
        for (const CopyNode* node = &m_engine->Head(); node != nullptr && node != m_engine->Tail(); node = node->next) {
            if (SamePlace(node->target, path)) {
                Add(Level::kInfo, "launch", "launcher " + path + " staged from " + node->source);
                return;
            }
        }
        const auto unpackDir = core::ResolvePath(m_place.unpackDir);
        const auto launcher = core::ResolvePath(path);
        if (m_packageOk && unpackDir && launcher && core::StaysInside(*unpackDir, *launcher) &&
            launcher->size() > unpackDir->size()) {
            if (m_unpacked == nullptr) {
                Add(Level::kWarning, "launch",
                    "no copy entry stages " + path + "; it lies in the runtime's unpack folder, so the package " +
                        "must bring it (not checked without --run-package)");
                return;
            }
            const std::string inScratch = m_unpacked->folder + launcher->substr(unpackDir->size());
            if (::GetFileAttributesW(win::ToWide(inScratch).c_str()) != INVALID_FILE_ATTRIBUTES) {
                Add(Level::kInfo, "launch", "launcher " + path + " brought by the package's unpack");
                return;
            }
        }
        Add(Level::kError, "launch", "no copy entry and no unpack puts a file at " + path);
    }

    void Total()
    {
        if (m_packageAsked && m_packageSize > 0)
            Add(Level::kInfo, "",
                "total " + std::to_string(core::AddSizes(m_packageSize, m_copySize)) + " bytes: the package " +
                    std::to_string(m_packageSize) + " and the copies " + std::to_string(m_copySize));
        else
            Add(Level::kInfo, "",
                "copies " + std::to_string(m_copySize) + " bytes" +
                    (m_args.runPackage ? "" : "; the package's size not asked (--run-package)"));
    }

    const CheckArgs& m_args;
    const std::string m_depot;
    const std::string m_platform;
    const std::string m_section;
    const FileFacts& m_setupFacts;
    Report& m_report;
    TrialUnpacks& m_unpacks;
    std::set<std::string>& m_namesRead;
    const UnpackedTree* m_unpacked = nullptr;

    std::string m_iniPath;
    std::string m_iniName;
    std::unique_ptr<PlatformEngine> m_engine;
    PackagePlace m_place;
    bool m_packageOk = true;
    bool m_packageChecked = false; // read whole and sound
    bool m_packageAsked = false;
    std::int64_t m_packageSize = 0;
    std::int64_t m_copySize = 0;
    std::vector<std::pair<std::string, int>> m_staged; // every listed file's target and its entry
};

} // namespace

Report CheckDepot(const CheckArgs& given)
{
    // No box and no log: the check is not a run.
    g_noMessage = 1;
    Logger::LogFile.clear();

    CheckArgs args = given;
    std::string depot = FullPathOf(args.depot);
    while (depot.size() > 3 && depot.back() == '\\')
        depot.pop_back();
    if (depot.size() == 3 && depot[1] == ':')
        depot.pop_back(); // a drive root is "D:", as the run's startup location
    args.depot = depot;

    Report report;
    // The run makes its own folder current; WORKINGDIR and relative master
    // files are read from there.
    ::SetCurrentDirectoryW(win::ToWide(depot.size() == 2 ? depot + "\\" : depot).c_str());

    const std::string exePath = depot + "\\" + args.exeName;
    FileFacts setupFacts;
    if (::GetFileAttributesW(win::ToWide(exePath).c_str()) == INVALID_FILE_ATTRIBUTES) {
        report.Add(Level::kError, args.exeName, "", "", "not found: " + exePath);
    } else {
        setupFacts = ReadFileFacts(exePath);
        if (!setupFacts.header.program)
            report.Add(Level::kError, args.exeName, "", "",
                       (setupFacts.readFailed ? "cannot be read: " : "not a Windows program: ") + exePath);
        else if (setupFacts.header.certificateTable == 0)
            report.Add(Level::kWarning, args.exeName, "", "",
                       "not signed: it asks for administrator rights, and Windows' prompt then names no publisher "
                       "(\"Publisher: Unknown\"); sign it with bootstrap-sign: " +
                           exePath);
    }

    const std::string appName = AppNameOf(args.exeName);
    const std::string dataPath = DataControl::SetupDataPath(depot, appName);
    const std::string dataName = appName + ".dat";
    if (const char* rejection = IniFile::SetupDataRejection(::GetFileAttributesW(win::ToWide(dataPath).c_str()))) {
        std::string why = rejection; // " is hidden: "
        why = why.substr(1, why.size() - 3);
        report.Add(
            Level::kError, dataName, "", "",
            (std::string(rejection) == " is invalid: " ? std::string("not found") : "rejected: the file " + why) +
                ": " + dataPath);
        return report;
    }

    for (const NameFinding& finding : CheckSetupDataNames(ReadSections(dataPath)))
        report.Add(Level::kWarning, dataName, finding.section, finding.key, finding.text);

    TrialUnpacks unpacks;
    std::set<std::string> namesRead;
    for (const char* platform : {Platform::kWin, Platform::kWx6})
        PlatformCheck(args, depot, platform, setupFacts, report, unpacks, namesRead).Run(dataPath, dataName);
    return report;
}

} // namespace depotcheck
