// The copy trees' verdicts: each copy entry listed by the run's own engine,
// the names below its source that Windows refuses or merges, and targets that
// the copy pass cannot make side by side.
#include "PlatformCheck.h"

#include <windows.h>

#include <cstdint>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/SizeReply.h"
#include "core/NameTwins.h"
#include "core/WindowsNames.h"
#include "win/Utf.h"

namespace depotcheck {

namespace {

// The run's walk records each pair of names for one target under this tag;
// CheckNames reports them once already.
constexpr std::string_view kTwinsTag = "CCopyFiles::MovedownTree::two names for one target ";

} // namespace

void PlatformCheck::CheckCopies()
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

void PlatformCheck::CheckCopy(const staging::CopyEntry& entry)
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
        ListBelow(entry.source, '\\', [&](const FoundEntry& found) { names.push_back(found.path); });
    CheckNames(key, entry.source, names);
    m_copySize = core::AddSizes(m_copySize, size);

    // What the run would log for this entry: its errors and warnings are
    // findings of the same weight. A missing source is reported above, and
    // twins by CheckNames; the walk's records of them say the same.
    for (const Record& record : records) {
        if (record.tag.rfind(kTwinsTag, 0) == 0)
            continue;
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
// device name would open the device): a device name anywhere below the tree
// (every folder is listed before what it holds), and two names in one folder
// that Windows takes for one, each pair once.
void PlatformCheck::CheckNames(const std::string& key, const std::string& source, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        const std::string name = path.substr(path.rfind('\\') + 1);
        if (core::IsReservedDeviceName(name))
            Add(Level::kError, key,
                source + "\\" + path + ": " + name + " is a device name on Windows; a run fails on it (error 87)");
    }
    std::vector<std::uint32_t> numbers(paths.size());
    for (std::size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = static_cast<std::uint32_t>(i);
    std::set<std::pair<std::string_view, std::string_view>> reported;
    core::FindNameTwins(
        numbers.data(), numbers.size(), '\\', [&](std::uint32_t i) { return std::string_view(paths[i]); },
        [&](const core::NameTwin& twin) {
            // Twins below twin folders meet again, the other way round too.
            const auto pair = std::minmax(twin.firstHead, twin.secondHead);
            if (reported.insert(pair).second)
                Add(Level::kError, key,
                    source + "\\" + std::string(pair.first) + " and " + std::string(pair.second) +
                        ": Windows names them alike (case, trailing dots or blanks); one would overwrite the other");
            return true;
        });
}

// A file staged where another entry needs a folder: the copy pass cannot
// make both, whichever comes first. Found through each target's folders,
// so a tree of many files costs no more than its depth per file.
void PlatformCheck::CheckTargetsInsideFiles()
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
                "target " + file->second.first + " is a file where the runtime is unpacked into " + m_place.unpackDir +
                    ": the copy pass cannot stage it");
    }
}

} // namespace depotcheck
