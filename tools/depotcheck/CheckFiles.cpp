/*
 * Gathers the facts about paths, files, folders, INI sections and packages that a check of a depot
 * can judge. Text comes in and goes out as UTF-8 and is widened only for the system calls. Files
 * are opened for reading only, and a file that cannot be read is reported in the result, not
 * thrown. The path comparisons work on resolved paths, while the listing and the INI reading go
 * straight to the system.
 */
#include "CheckFiles.h"

#include <windows.h>

#include "HandleSource.h"
#include "core/TargetPath.h"
#include "core/WindowsNames.h"
#include "config/IniFile.h"
#include "win/Handle.h"
#include "win/Utf.h"

namespace depotcheck {

std::string FullPathOf(const std::string& path)
{
    // An empty answer means the path could not be resolved; the text as given is then kept, so
    // messages can still name it.
    const std::string full = win::FullPathName(path);
    return full.empty() ? path : full;
}

// The same place, once "." and ".." are resolved by the staging rule.
bool SamePlace(const std::string& a, const std::string& b)
{
    // A path that does not resolve is the same place as nothing, not even as itself.
    const auto first = core::ResolvePath(a);
    const auto second = core::ResolvePath(b);
    return first && second && core::CompareWindowsPaths(*first, *second, '\\') == 0;
}

// A text to sort or look up places by. Paths that do not resolve all give the empty key, so a
// caller must not take two empty keys for one place.
std::string PlaceKey(const std::string& path)
{
    const auto resolved = core::ResolvePath(path);
    return resolved ? core::WindowsPathKey(*resolved, '\\') : std::string();
}

// The folders a path lies in, nearest first, down to (not including) `root`.
std::vector<std::string> FoldersAbove(const std::string& path, const std::string& root)
{
    std::vector<std::string> folders;
    std::string folder = path;
    // With the root "C:\\depot" (8 characters) and the path "C:\\depot\\a\\b.txt", the first cut
    // is at 10 and gives "C:\\depot\\a"; the next is at 8, which is not beyond the root, and ends
    // the loop. The root must be a prefix of the path, without a trailing backslash, as only its
    // length is used.
    for (auto cut = folder.rfind('\\'); cut != std::string::npos && cut > root.size(); cut = folder.rfind('\\')) {
        folder.resize(cut);
        folders.push_back(folder);
    }
    return folders;
}

FileFacts ReadFileFacts(const std::string& path)
{
    FileFacts facts;
    // Sharing everything lets the open succeed while another program has the file open for writing
    // or deleting.
    win::Handle file(::CreateFileW(win::ToWide(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file.IsValid() || !::GetFileSizeEx(file.Get(), &size)) {
        facts.readFailed = true;
        return facts;
    }
    runtimepack::HandleSource source(file.Get());
    // readFailed thus covers a header that could not be read as well as a file that would not
    // open.
    facts.readFailed = runtimepack::ReadProgramHeader(source, static_cast<std::uint64_t>(size.QuadPart),
                                                      facts.header) != runtimepack::Fault::None;
    return facts;
}

std::string MachineName(std::uint16_t machine)
{
    // The name may lie in this buffer; the returned string is built from it before the buffer
    // goes.
    char hex[7];
    return runtimepack::MachineName(machine, hex);
}

bool On64BitSystem()
{
    SYSTEM_INFO system{};
    ::GetNativeSystemInfo(&system);
    // The native call tells a 32-bit process under WOW64 the real processor, where GetSystemInfo
    // would describe the emulated one.
    return system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
}

void ListBelow(const std::string& folder, char separator, const std::function<void(const FoundEntry&)>& each)
{
    // Counted over the whole tree, not for each folder, as the lambda shares it through every
    // level.
    std::size_t listed = 0;
    const std::function<void(const std::string&, const std::string&)> list = [&](const std::string& here,
                                                                                 const std::string& relative) {
        WIN32_FIND_DATAW entry;
        win::FindHandle find(::FindFirstFileW(win::ToWide(here + "\\*").c_str(), &entry));
        // A folder that cannot be opened adds no entries, and the walk goes on with the next one.
        if (!find.IsValid())
            return;
        do {
            const std::string name = win::ToUtf8(entry.cFileName);
            if (name == "." || name == "..")
                continue;
            ++listed;
            FoundEntry found;
            found.path = relative.empty() ? name : relative + separator + name;
            found.folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // The size comes in two halves: a high part of 1 and a low part of 5 make 4294967301.
            found.size = (static_cast<std::int64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
            each(found);
            // A junction or link is reported but not entered, since it could lead back up and
            // never end. Once kMaxListed is reached no further folder is entered, though the
            // folders already open are still listed to their end.
            if (found.folder && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && listed < kMaxListed)
                list(here + "\\" + name, found.path);
        } while (::FindNextFileW(find.Get(), &entry));
    };
    list(folder, "");
}

std::vector<IniSection> ReadSections(const std::string& file)
{
    std::vector<IniSection> sections;
    std::vector<wchar_t> names(1 << 16);
    // With no section named, the call fills the buffer with all section names, each ended by a
    // null and the last by one more.
    const DWORD length = ::GetPrivateProfileStringW(nullptr, nullptr, L"", names.data(),
                                                    static_cast<DWORD>(names.size()), win::ToWide(file).c_str());
    for (std::size_t at = 0; at < length && names[at] != L'\0';) {
        const std::wstring name(names.data() + at);
        // Steps over the name and its null: after "Setup" at 0 the next name starts at 6.
        at += name.size() + 1;
        IniSection section;
        section.name = win::ToUtf8(name);
        section.keys = IniFile::ReadKeyNames(section.name, file);
        sections.push_back(std::move(section));
    }
    return sections;
}

// With a callback the package's entries are listed to it; with null the package is tested instead.
// Either way a file that does not open comes back as Fault::ReadFailed.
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
    runtimepack::HandleSource source(file.Get());
    const auto bytes = static_cast<std::uint64_t>(size.QuadPart);
    if (each != nullptr)
        return runtimepack::ListSource(source, bytes, *each);
    runtimepack::InPlaceWorkers workers;
    return runtimepack::TestSource(source, bytes, workers);
}

} // namespace depotcheck
