#include "DepotCheck.h"

#include "ProgramFacts.h"
#include "RecordCapture.h"
#include "TrialUnpack.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
#include "sys/EnvCalls.h"
#include "sys/ExeProc.h"
#include "win/Handle.h"
#include "win/Utf.h"

namespace depotcheck {

namespace {

constexpr char kPropertiesSection[] = "properties";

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

// What a file's bytes say of it: its headers and its last bytes are read, never the whole.
ProgramFacts ReadFileFacts(const std::string& path)
{
    win::Handle file(::CreateFileW(win::ToWide(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.IsValid() || !::GetFileSizeEx(file.Get(), &size)) {
        ProgramFacts facts;
        facts.readFailed = true;
        return facts;
    }
    return ReadProgramFacts(static_cast<std::uint64_t>(size.QuadPart), [&](std::uint64_t offset, unsigned char* buffer,
                                                                           std::size_t length) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD read = 0;
        return length <= MAXDWORD && ::ReadFile(file.Get(), buffer, static_cast<DWORD>(length), &read, &at) &&
               read == length;
    });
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
                  const ProgramFacts& setupFacts, Report& report, TrialUnpacks& unpacks)
        : m_args(args), m_depot(depot), m_platform(platform), m_section(Section(platform)), m_setupFacts(setupFacts),
          m_report(report), m_unpacks(unpacks)
    {
    }

    void Run(const std::string& dataPath, const std::string& dataName)
    {
        if (!FindConfiguration(dataPath, dataName))
            return;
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
        const std::string named = DataControl::ReadIniValue(m_platform, "inifile", dataPath);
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
        if (DataControl::IniKeyExists(kPropertiesSection, "MASTERPROP", m_iniPath)) {
            const std::string value =
                EnvCalls::ToBackslashes(DataControl::ReadIniValue(kPropertiesSection, "MASTERPROP", m_iniPath));
            const std::string master = DataControl::LocateMaster(value, DataControl::ConfigDir(m_iniPath));
            if (IniFile::ReadKeyNames(kPropertiesSection, master).empty())
                m_report.Add(Level::kWarning, m_iniName, "[properties]", "MASTERPROP",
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
        const std::string jre = EnvCalls::ToBackslashes(LaunchKey("jre"));
        const std::string jreTarget = LaunchKey("jretarget");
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
        core::SizeReply reply;
        m_packageSize = ExeProc::JreSize(SizeQueryCommand(m_place.packagePath), reply);
        m_packageAsked = true;
        if (reply.status == core::SizeStatus::kNotASize)
            Add(Level::kError, "jre", "the package answered size=" + reply.numberText + ", which is no size");
        else if (m_packageSize < 0)
            Add(Level::kError, "jre",
                "the package could not be started for its size query: " + SizeQueryCommand(m_place.packagePath) + " (" +
                    WhyNotStarted(SizeQueryCommand(m_place.packagePath), ReadFileFacts(m_place.packagePath).machine) +
                    ")");
        else if (m_packageSize == 0)
            Add(Level::kWarning, "jre", "the package's reply holds no size; the space check counts none for it");
        else
            Add(Level::kInfo, "jre", "unpacked size " + std::to_string(m_packageSize) + " bytes");

        // The unpack request as the run makes it, into a scratch folder.
        m_unpacked = &m_unpacks.Unpack(m_place.packagePath);
        if (!m_unpacked->started) {
            Add(Level::kError, "jre",
                "the package could not be started to unpack: " + UnpackCommand(m_place.packagePath, m_place.unpackDir) +
                    " (" +
                    WhyNotStarted(SizeQueryCommand(m_place.packagePath), ReadFileFacts(m_place.packagePath).machine) +
                    ")");
            return;
        }
        Add(Level::kInfo, "jre",
            "unpacks " + std::to_string(m_unpacked->files) + " files, " + std::to_string(m_unpacked->bytes) +
                " bytes (tried in a scratch folder)");
        // A package that unpacks nothing leaves the launcher without a runtime,
        // though the run itself goes on.
        if (m_unpacked->files == 0)
            Add(Level::kError, "jre", "the package unpacks no file: the product would find no runtime");
        else if (reply.status == core::SizeStatus::kSize && m_unpacked->bytes > m_packageSize)
            Add(Level::kWarning, "jre",
                "unpacks " + std::to_string(m_unpacked->bytes) + " bytes, more than the " +
                    std::to_string(m_packageSize) + " its reply gives: the space check counts too little");
        // A Linux jlink image packed by mistake unpacks, but no product starts on it.
        if (m_unpacked->files > 0 &&
            ::GetFileAttributesW(win::ToWide(m_unpacked->folder + "\\bin\\java.exe").c_str()) ==
                INVALID_FILE_ATTRIBUTES)
            Add(Level::kWarning, "jre",
                "the package holds no Windows runtime (no bin\\java.exe): a runtime made by a jlink for another "
                "system? Make it with jlink --module-path <Windows JDK>/jmods");
    }

    // The package must be one, for a machine that runs wherever setup.exe does.
    void CheckPackageFile()
    {
        const std::string& path = m_place.packagePath;
        const ProgramFacts facts = ReadFileFacts(path);
        if (facts.readFailed) {
            Add(Level::kError, "jre", "the package cannot be read: " + path);
            return;
        }
        if (!facts.program)
            Add(Level::kError, "jre", "not a runtime package: not a Windows program: " + path);
        else if (!facts.trailer)
            Add(Level::kError, "jre",
                "not a runtime package: a program without a package trailer (make it with runtimepack): " + path);
        else if (facts.version == 0)
            Add(Level::kError, "jre",
                "not a runtime package: its trailer gives version 0, which no packer writes: " + path);
        if (!facts.program || !m_setupFacts.program || facts.machine == m_setupFacts.machine)
            return;
        const std::string package = MachineName(facts.machine);
        const std::string setup = MachineName(m_setupFacts.machine);
        const bool on32 = m_setupFacts.machine == kMachineI386 && facts.machine == kMachineAmd64;
        const bool packable = m_setupFacts.machine == kMachineI386 || m_setupFacts.machine == kMachineAmd64;
        // 64-bit Windows runs 32-bit programs: the run works, with a 32-bit
        // package where a 64-bit one was likely meant.
        if (facts.machine == kMachineI386 && m_setupFacts.machine == kMachineAmd64) {
            Add(Level::kWarning, "jre",
                "the package is an i686 program and " + m_args.exeName +
                    " an x86_64 one: it runs, as a 32-bit program on the 64-bit Windows that " + m_args.exeName +
                    " needs; pack it with --arch x86_64 for a package of its machine: " + path);
            return;
        }
        Add(Level::kError, "jre",
            "the package is an " + package + " program and " + m_args.exeName + " an " + setup + " one" +
                (on32 ? ": it cannot run on 32-bit Windows, where " + m_args.exeName + " runs" : std::string()) +
                (packable ? "; pack it with --arch " + setup : std::string()) + ": " + path);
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
        if (missing && !placeholders)
            Add(Level::kError, key, "source not found: " + entry.source);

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
        const std::string launch = LaunchKey("launch");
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
            if (m_unpacked == nullptr || !m_unpacked->started) {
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
    const ProgramFacts& m_setupFacts;
    Report& m_report;
    TrialUnpacks& m_unpacks;
    const UnpackedTree* m_unpacked = nullptr;

    std::string m_iniPath;
    std::string m_iniName;
    std::unique_ptr<PlatformEngine> m_engine;
    PackagePlace m_place;
    bool m_packageOk = true;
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
    ProgramFacts setupFacts;
    if (::GetFileAttributesW(win::ToWide(exePath).c_str()) == INVALID_FILE_ATTRIBUTES) {
        report.Add(Level::kError, args.exeName, "", "", "not found: " + exePath);
    } else {
        setupFacts = ReadFileFacts(exePath);
        if (!setupFacts.program)
            report.Add(Level::kError, args.exeName, "", "",
                       (setupFacts.readFailed ? "cannot be read: " : "not a Windows program: ") + exePath);
        else if (!setupFacts.signedProgram)
            report.Add(Level::kWarning, args.exeName, "", "",
                       "not signed: it asks for administrator rights, and Windows' prompt then names no publisher "
                       "(\"Publisher: Unknown\"); sign it with bootstrap-sign (scripts/sign.sh): " +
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

    TrialUnpacks unpacks;
    for (const char* platform : {Platform::kWin, Platform::kWx6})
        PlatformCheck(args, depot, platform, setupFacts, report, unpacks).Run(dataPath, dataName);
    return report;
}

} // namespace depotcheck
