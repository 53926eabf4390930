// The copy trees' verdicts: each copy entry listed by the run's own engine,
// the names below its source that Windows refuses or merges, and targets that
// the copy pass cannot make side by side.
#include "PlatformCheck.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/SizeReply.h"
#include "core/WindowsNames.h"
#include "win/Utf.h"

namespace depotcheck {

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
void PlatformCheck::CheckNames(const std::string& key, const std::string& source, const std::vector<std::string>& paths)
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
                "target " + file->second.first + " is a file where the runtime is unpacked into " +
                    m_place.unpackDir + ": the copy pass cannot stage it");
    }
}

} // namespace depotcheck
