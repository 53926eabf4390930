// The setup data file and the INI look-up that every configuration read uses:
// the wanted section first, then "default", with a key that is present but
// empty told apart from a missing one.
#include "config/Constants.h"
#include "config/DataControl.h"
#include "config/IniFile.h"
#include "core/IniEncoding.h"
#include "log/Logger.h"
#include "sys/EnvCalls.h"
#include "win/Handle.h"
#include "win/Utf.h"

namespace IniFile {

std::vector<std::string> SplitKeyNames(const char* list, std::size_t length)
{
    std::vector<std::string> names;
    std::size_t at = 0;
    while (at < length && list[at] != '\0') {
        std::size_t end = at;
        while (end < length && list[end] != '\0')
            ++end;
        names.emplace_back(list + at, end - at);
        at = end + 1;
    }
    return names;
}

std::vector<std::string> ReadKeyNames(const std::string& section, const std::string& file, DWORD firstSize)
{
    // The reader answers a cut list with size - 2; a list that fits exactly
    // gives the same answer and costs one more read. The ceiling only keeps the
    // size within the reader's DWORD count.
    constexpr DWORD kMaxSize = 1u << 30;
    // No section has an empty name; Wine's reader would list the keys above
    // the file's first header.
    if (section.empty())
        return {};
    // The wide reader takes the file as the system's INI reading does: the ANSI
    // code page, or UTF-16 with its byte-order mark; the names come back UTF-8.
    const std::wstring wideSection = win::ToWide(section);
    const std::wstring wideFile = win::ToWide(file);
    DWORD size = firstSize < 4 ? 4 : firstSize;
    for (;;) {
        std::wstring buffer(size, L'\0');
        const DWORD length =
            ::GetPrivateProfileStringW(wideSection.c_str(), nullptr, L"", buffer.data(), size, wideFile.c_str());
        if (length + 2 < size || size >= kMaxSize) {
            const std::string names = win::ToUtf8(std::wstring_view(buffer.data(), length < size ? length : size));
            return SplitKeyNames(names.data(), names.size());
        }
        size = size > kMaxSize / 2 ? kMaxSize : size * 2;
    }
}

void CheckEncoding(const std::string& file)
{
    win::Handle handle(::CreateFileW(win::ToWide(file).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.IsValid())
        return;
    // Read until the first byte that decides, however large the file.
    core::IniEncodingReader reader;
    char chunk[4096];
    DWORD got = 0;
    while (!reader.Done() && ::ReadFile(handle.Get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
        reader.Feed(chunk, got);
    switch (reader.Result()) {
    case core::IniEncoding::kHighBytes:
        Logger::Warning("IniFile::CheckEncoding::bytes above 127 without a byte-order mark are read in the ANSI code "
                        "page; save the file as ASCII, or as UTF-16 with its byte-order mark",
                        file);
        break;
    case core::IniEncoding::kUtf8Mark:
        Logger::Warning("IniFile::CheckEncoding::a UTF-8 byte-order mark is not read by Windows; save the file as "
                        "ASCII, or as UTF-16 with its byte-order mark",
                        file);
        break;
    case core::IniEncoding::kAscii:
    case core::IniEncoding::kUtf16:
        break;
    }
}

const char* SetupDataRejection(DWORD attributes)
{
    switch (attributes) {
    case INVALID_FILE_ATTRIBUTES:
        return " is invalid: ";
    case FILE_ATTRIBUTE_COMPRESSED:
        return " is compressed: ";
    case FILE_ATTRIBUTE_ENCRYPTED:
        return " is encrypted: ";
    case FILE_ATTRIBUTE_HIDDEN:
        return " is hidden: ";
    case FILE_ATTRIBUTE_SYSTEM:
        return " is system: ";
    default:
        return nullptr;
    }
}

} // namespace IniFile

std::string DataControl::GetSetupData(const std::string& section, const std::string& location)
{
    return GetSetupDataFor(section, location, EnvCalls::GetAppName());
}

std::string DataControl::SetupDataPath(const std::string& location, const std::string& appName)
{
    return location + "\\" + appName + ".dat";
}

std::string DataControl::GetSetupDataFor(const std::string& section, const std::string& location,
                                         const std::string& appName)
{
    const std::string path = SetupDataPath(location, appName);
    std::string tag = "DataControl::GetSetupData::setup dat file";

    const char* rejection = IniFile::SetupDataRejection(::GetFileAttributesW(win::ToWide(path).c_str()));
    if (rejection != nullptr) {
        Logger::Error(tag + rejection, path);
        return std::string();
    }
    IniFile::CheckEncoding(path);
    return location + "\\" + ReadIniValue(section, "inifile", path);
}

std::string DataControl::ReadIniValue(const std::string& section, const std::string& key, const std::string& file)
{
    // A value longer than the buffer comes back cut to 4095 characters (UTF-16
    // units, as the reader counts them).
    constexpr DWORD kValueSize = 4096;
    wchar_t value[kValueSize] = {};
    const std::wstring wideKey = win::ToWide(key);
    const std::wstring wideFile = win::ToWide(file);
    for (const std::string& where : {section, std::string(Platform::kDefaultSection)}) {
        // An unknown platform gives an empty section name, which names no
        // section; Wine's reader would answer from above the first header.
        if (where.empty())
            continue;
        const DWORD length = ::GetPrivateProfileStringW(win::ToWide(where).c_str(), wideKey.c_str(), L"", value,
                                                        kValueSize, wideFile.c_str());
        if (length > 0)
            return win::ToUtf8(std::wstring_view(value, length < kValueSize ? length : kValueSize - 1));
        // Present but empty: one blank, so that callers can tell it from missing.
        if (IniKeyExists(where, key, file))
            return " ";
    }
    return std::string();
}

int DataControl::IniKeyExists(const std::string& section, const std::string& key, const std::string& file)
{
    // The reader matches names in any case; this test is exact.
    for (const std::string& name : IniFile::ReadKeyNames(section, file))
        if (name == key)
            return 1;
    return 0;
}
