// Shared by the stand-in programs: where the program lies, its settings file and
// the files it writes beside itself. A stand-in named jre.exe reads jre.stub.ini
// and writes jre.calls.txt (and so on), all in its own folder. Texts are UTF-8,
// and every path reaches Windows through its wide calls, as in setup.exe.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "win/Utf.h"

namespace stub {

// The program's full path.
inline std::string SelfPath()
{
    return win::ModulePath();
}

// The command line exactly as the program was given it, as UTF-8.
inline std::string CommandLine()
{
    return win::ToUtf8(::GetCommandLineW());
}

// Folder + "\" + base name without extension: the stem of every file beside it.
inline std::string SelfStem()
{
    std::string path = SelfPath();
    const auto slash = path.rfind('\\');
    const auto dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.erase(dot);
    return path;
}

inline std::string SettingsPath()
{
    return SelfStem() + ".stub.ini";
}

// A value of section [stub] in the settings file, or the fallback when unset.
inline std::string Setting(const char* key, const std::string& fallback = "")
{
    std::wstring value(65536, L'\0');
    const std::wstring path = win::ToWide(SettingsPath());
    const DWORD length = ::GetPrivateProfileStringW(L"stub", win::ToWide(key).c_str(), L"\x01", value.data(),
                                                    static_cast<DWORD>(value.size()), path.c_str());
    const std::string text = win::ToUtf8(std::wstring_view(value.data(), length));
    return text == "\x01" ? fallback : text;
}

// Numbers are read as unsigned 32-bit, so 4294967295 names that exit code.
inline unsigned long SettingNumber(const char* key, unsigned long fallback)
{
    const std::string text = Setting(key);
    return text.empty() ? fallback : std::strtoul(text.c_str(), nullptr, 0);
}

// Escapes in setting values: \n \r \t \\ and \xHH (any byte, NUL included).
// Leading and trailing blanks of a value are lost to the INI reader; write them
// as \x20.
inline std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char next = text[++i];
        switch (next) {
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'x':
            if (i + 2 < text.size()) {
                const std::string hex = text.substr(i + 1, 2);
                out.push_back(static_cast<char>(std::strtoul(hex.c_str(), nullptr, 16)));
                i += 2;
            }
            break;
        default:
            out.push_back(next);
        }
    }
    return out;
}

// Appends one line to a file beside the program (a log of how it was called).
inline void AppendLine(const std::string& path, const std::string& line)
{
    if (FILE* file = ::_wfopen(win::ToWide(path).c_str(), L"ab")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputc('\n', file);
        std::fclose(file);
    }
}

// Writes the bytes exactly, replacing the file.
inline bool WriteWhole(const std::string& path, const std::string& content)
{
    FILE* file = ::_wfopen(win::ToWide(path).c_str(), L"wb");
    if (file == nullptr)
        return false;
    const bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    return std::fclose(file) == 0 && ok;
}

// Writes raw bytes to a standard handle, all of them or until the reader is gone.
inline void WriteAll(HANDLE out, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(bytes.size() - done < 65536 ? bytes.size() - done : 65536);
        DWORD written = 0;
        if (!::WriteFile(out, bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return;
        done += written;
    }
}

} // namespace stub
