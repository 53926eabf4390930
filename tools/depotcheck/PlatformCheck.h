// One platform code's reading of a depot: its launch configuration, the
// runtime package's verdicts (PackageVerdicts.cpp), the copy trees' verdicts
// (CopyVerdicts.cpp), and the launcher and totals (DepotCheck.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CheckArgs.h"
#include "CheckFiles.h"
#include "RecordCapture.h"
#include "Report.h"
#include "SignatureCheck.h"
#include "TrialUnpack.h"

#include "config/RunSettings.h"
#include "run/PackagePlace.h"
#include "staging/CopyFiles.h"

namespace depotcheck {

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

class PlatformCheck {
public:
    PlatformCheck(const CheckArgs& args, const std::string& depot, const std::string& platform,
                  const FileFacts& setupFacts, Report& report, TrialUnpacks& unpacks, std::set<std::string>& namesRead,
                  SignatureCheck& signatures)
        : m_args(args), m_depot(depot), m_platform(platform), m_section("[" + platform + "]"), m_setupFacts(setupFacts),
          m_report(report), m_unpacks(unpacks), m_namesRead(namesRead), m_signatures(signatures)
    {
    }

    void Run(const std::string& dataPath, const std::string& dataName);

private:
    void Add(Level level, const std::string& key, const std::string& text)
    {
        m_report.Add(level, m_iniName, m_section, key, text);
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

    // The configuration (DepotCheck.cpp).
    bool FindConfiguration(const std::string& dataPath, const std::string& dataName);
    bool LoadProperties();
    std::string LaunchKey(const std::string& key);
    bool ReportPlaceholders(const std::string& key, const std::string& value);

    // The runtime package (PackageVerdicts.cpp).
    void CheckPackage();
    static std::string ExitMeaning(unsigned long code);
    bool NotRun(const ChildRun& run, const std::string& command, const std::string& purpose);
    void CompareWithIndex();
    void CheckPackageFile();
    void CheckPackageWhole(const std::string& path);

    // The copy trees (CopyVerdicts.cpp).
    void CheckCopies();
    void CheckCopy(const staging::CopyEntry& entry);
    void CheckNames(const std::string& key, const std::string& source, const std::vector<std::string>& paths);
    void CheckTargetsInsideFiles();

    // The launcher and the totals (DepotCheck.cpp).
    void CheckLauncher();
    void Total();

    const CheckArgs& m_args;
    const std::string m_depot;
    const std::string m_platform;
    const std::string m_section;
    const FileFacts& m_setupFacts;
    Report& m_report;
    TrialUnpacks& m_unpacks;
    std::set<std::string>& m_namesRead;
    SignatureCheck& m_signatures;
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

} // namespace depotcheck
