// The launch configuration of each platform code, the launcher and the
// totals, and the check of a depot as a whole.
#include "DepotCheck.h"

#include "PlatformCheck.h"
#include "Spelling.h"
#include "TrialUnpack.h"

#include <windows.h>

#include <memory>
#include <set>
#include <string>

#include "config/ConfigKeys.h"
#include "config/Constants.h"
#include "config/DataControl.h"
#include "config/IniFile.h"
#include "log/Logger.h"
#include "log/MessageDisplay.h"
#include "run/LaunchCmd.h"
#include "core/SizeReply.h"
#include "core/TargetPath.h"
#include "sys/EnvCalls.h"
#include "win/Utf.h"

namespace depotcheck {

namespace {

// Checks a depot by following the way a run takes through it. CheckDepot settles the folder, looks
// at the setup program and the setup data file, then gives each platform code its own
// PlatformCheck, which goes through the launch configuration named for it. All findings end up in
// one Report; the platforms also share the trial unpacks, the signature check and the set of INI
// files whose names were already checked. Within a platform each step reads what earlier ones left
// in the members and the engine, so the order of calls in Run matters.
constexpr const char* kPropertiesSection = ConfigKey::kPropertiesSection;

} // namespace

void PlatformCheck::Run(const std::string& dataPath, const std::string& dataName)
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
    // CheckPackage sets m_place and may clear m_packageOk, which the target and launcher checks
    // read. CheckCopies fills m_staged, the engine's copy list and m_copySize, so it must come
    // before those checks and before Total.
    CheckPackage();
    CheckCopies();
    CheckTargetsInsideFiles();
    CheckLauncher();
    Total();
}

// The launch configuration that the setup data file names for this platform.
bool PlatformCheck::FindConfiguration(const std::string& dataPath, const std::string& dataName)
{
    const std::string named = DataControl::ReadIniValue(m_platform, ConfigKey::kIniFile, dataPath);
    if (named.empty()) {
        // This finding and the next stand under the setup data file's name, because the key to
        // correct is there and not in the launch configuration.
        m_report.Add(Level::kError, dataName, m_section, "inifile",
                     "key missing in " + m_section + " and [default]: no launch configuration");
        return false;
    }
    // GetSetupDataFor gives the path to open; `named`, the value as written in the data file,
    // becomes the shorter name that findings show.
    m_iniPath = EnvCalls::ToBackslashes(DataControl::GetSetupDataFor(m_platform, m_depot, AppNameOf(m_args.exeName)));
    m_iniName = EnvCalls::ToBackslashes(named);
    if (!EnvCalls::OpensForReading(m_iniPath)) {
        m_report.Add(Level::kError, dataName, m_section, "inifile",
                     "launch configuration not found or cannot be opened: " + m_iniPath);
        return false;
    }
    return true;
}

bool PlatformCheck::LoadProperties()
{
    // The load refuses a property that expands beyond the bound, and the run stops.
    int loaded = 0;
    ReportErrors("[properties]", "", [&] { loaded = m_engine->GetProperties(m_iniPath, m_depot); });
    if (!loaded) {
        Add(Level::kError, "", "the properties could not be loaded: the run stops here");
        return false;
    }
    if (DataControl::IniKeyExists(kPropertiesSection, ConfigKey::kMasterProp, m_iniPath)) {
        const std::string value =
            EnvCalls::ToBackslashes(DataControl::ReadIniValue(kPropertiesSection, ConfigKey::kMasterProp, m_iniPath));
        const std::string master = DataControl::LocateMaster(value, DataControl::ConfigDir(m_iniPath));
        // An empty list of names covers a missing file as well as a file without the section,
        // hence the wording of the finding.
        if (IniFile::ReadKeyNames(kPropertiesSection, master).empty())
            m_report.Add(Level::kWarning, m_iniName, "[properties]", ConfigKey::kMasterProp,
                         "master properties file not found or without [properties]: " + master);
    }
    for (const PropertyNode* node = &m_engine->Properties(); node != nullptr; node = node->next) {
        if (node->name.empty())
            continue;
        // Wrapping the name lets it expand as it would inside any value: a property "home" is
        // asked for as "<home>". What is still in brackets afterwards is unknown. This is a
        // warning only; ReportPlaceholders makes it an error where a launch key or a copy path
        // uses it.
        const std::string expanded = m_engine->ExpandProperties("<" + node->name + ">");
        for (const std::string& left : LeftPlaceholders(expanded))
            m_report.Add(Level::kWarning, m_iniName, "[properties]", node->name,
                         "unknown placeholder " + left + " left in its value: " + expanded);
    }
    return true;
}

// A launch key as the run reads it; an unknown placeholder left in it is an
// error, since no path can hold "<" or ">".
std::string PlatformCheck::LaunchKey(const std::string& key)
{
    std::string value;
    // A value that expands beyond the bound is logged and read as empty.
    ReportErrors(m_section, key, [&] { value = m_engine->GetProperty(m_platform, key, m_iniPath); });
    ReportPlaceholders(key, value);
    return value;
}

bool PlatformCheck::ReportPlaceholders(const std::string& key, const std::string& value)
{
    const auto left = LeftPlaceholders(value);
    for (const std::string& name : left)
        Add(Level::kError, key, "unknown placeholder " + name + ": " + value);
    // CheckCopy uses the result to keep quiet about a missing source whose path still holds a
    // placeholder.
    return !left.empty();
}

// The launcher must be staged: a copy puts it there, or the package's unpack.
void PlatformCheck::CheckLauncher()
{
    const std::string launch = LaunchKey(ConfigKey::kLaunch);
    if (launch.empty()) {
        Add(Level::kError, "launch", "key missing in " + m_section + " and [default]: no launcher to start");
        return;
    }
    const std::string path = LauncherPath(m_args.staging, launch);
    // The search goes on after this finding, so a path that is too long can also be reported as
    // not staged.
    if (!staging::FitsPathField(path))
        Add(Level::kError, "launch", "path too long (260 characters or more): " + path);
    // Tail is the node that the next listed file will fill, as CheckCopy's loop shows, so the walk
    // stops before it.
    for (const CopyNode* node = &m_engine->Head(); node != nullptr && node != m_engine->Tail(); node = node->next) {
        if (SamePlace(node->target, path)) {
            Add(Level::kInfo, "launch", "launcher " + path + " staged from " + node->source);
            // The source is read, not the target, since the check stages nothing. A launcher
            // without a certificate table gets no finding here.
            if (ReadFileFacts(node->source).header.certificateTable != 0)
                m_signatures.Check(node->source, m_iniName, m_section, "launch");
            return;
        }
    }
    const auto unpackDir = core::ResolvePath(m_place.unpackDir);
    const auto launcher = core::ResolvePath(path);
    // The longer length rules out the unpack folder itself, which StaysInside alone might accept,
    // and leaves a name for the substr below.
    if (m_packageOk && unpackDir && launcher && core::StaysInside(*unpackDir, *launcher) &&
        launcher->size() > unpackDir->size()) {
        if (m_unpacked == nullptr) {
            Add(Level::kWarning, "launch",
                "no copy entry stages " + path + "; it lies in the runtime's unpack folder, so the package " +
                    "must bring it (not checked without --run-package)");
            return;
        }
        // Moves the path from the unpack folder to the scratch folder: with "C:\app\jre" (10
        // characters) and "C:\app\jre\bin\x.exe", "\bin\x.exe" is appended to the scratch folder.
        // If nothing is there, control falls through to the error at the end.
        const std::string inScratch = m_unpacked->folder + launcher->substr(unpackDir->size());
        if (::GetFileAttributesW(win::ToWide(inScratch).c_str()) != INVALID_FILE_ATTRIBUTES) {
            Add(Level::kInfo, "launch", "launcher " + path + " brought by the package's unpack");
            return;
        }
    }
    Add(Level::kError, "launch", "no copy entry and no unpack puts a file at " + path);
}

void PlatformCheck::Total()
{
    // A package that was asked but gave no usable size leaves m_packageSize at 0, and then the
    // copies are totalled alone.
    if (m_packageAsked && m_packageSize > 0)
        Add(Level::kInfo, "",
            "total " + std::to_string(core::AddSizes(m_packageSize, m_copySize)) + " bytes: the package " +
                std::to_string(m_packageSize) + " and the copies " + std::to_string(m_copySize));
    else
        Add(Level::kInfo, "",
            "copies " + std::to_string(m_copySize) + " bytes" +
                (m_args.runPackage ? "" : "; the package's size not asked (--run-package)"));
}

Report CheckDepot(const CheckArgs& given, SignatureVerifier& verifier)
{
    // No box and no log: the check is not a run.
    g_noMessage = 1;
    Logger::LogFile.clear();

    CheckArgs args = given;
    std::string depot = FullPathOf(args.depot);
    // Stopping at three characters keeps "D:\" whole for the test below, while "D:\depot\" becomes
    // "D:\depot". The paths built later add their own backslash.
    while (depot.size() > 3 && depot.back() == '\\')
        depot.pop_back();
    // A bare "D:" means the current folder of that drive to Windows, so the backslash is put back
    // when the folder is made current.
    if (depot.size() == 3 && depot[1] == ':')
        depot.pop_back(); // a drive root is "D:", as the run's startup location
    args.depot = depot;

    Report report;
    SignatureCheck signatures(verifier, report);
    // The run makes its own folder current; WORKINGDIR and relative master
    // files are read from there.
    ::SetCurrentDirectoryW(win::ToWide(depot.size() == 2 ? depot + "\\" : depot).c_str());

    const std::string exePath = depot + "\\" + args.exeName;
    // Handed to both platforms even when the program is missing: CheckPackageFile compares
    // machines only if both headers are of a program.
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
        else
            signatures.Check(exePath, args.exeName, "", "");
    }

    const std::string appName = AppNameOf(args.exeName);
    const std::string dataPath = DataControl::SetupDataPath(depot, appName);
    const std::string dataName = appName + ".dat";
    if (const char* rejection = IniFile::SetupDataRejection(::GetFileAttributesW(win::ToWide(dataPath).c_str()))) {
        std::string why = rejection; // " is hidden: "
        // Drops the leading blank and the closing ": ": " is hidden: " has 12 characters, and the
        // 9 from the second on are "is hidden".
        why = why.substr(1, why.size() - 3);
        report.Add(
            Level::kError, dataName, "", "",
            (std::string(rejection) == " is invalid: " ? std::string("not found") : "rejected: the file " + why) +
                ": " + dataPath);
        // Without the data file no platform's launch configuration can be found, so the report
        // ends with what was found so far.
        return report;
    }

    for (const NameFinding& finding : CheckSetupDataNames(ReadSections(dataPath)))
        report.Add(Level::kWarning, dataName, finding.section, finding.key, finding.text);

    // Declared outside the loop to outlive each PlatformCheck, whose m_unpacked points to a result
    // obtained from it.
    TrialUnpacks unpacks;
    std::set<std::string> namesRead;
    // Each platform starts with a fresh PlatformCheck, so copy sizes and staged targets do not
    // mix, and one that stops early does not keep the other from being checked.
    for (const char* platform : {Platform::kWin, Platform::kWx6})
        PlatformCheck(args, depot, platform, setupFacts, report, unpacks, namesRead, signatures)
            .Run(dataPath, dataName);
    return report;
}

} // namespace depotcheck
