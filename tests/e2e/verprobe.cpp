// verprobe.exe <program> <output file>
// Writes the version resource of a program as Windows reads it (version.dll),
// one "Name=value" line each in UTF-8: the texts of the first translation and
// the fixed file and product versions. The branding test reads it from Linux.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The first call measures and the second converts. With length -1 the count includes the
// terminating null, so the result ends in a '\0' that callers drop through c_str(). A failed
// conversion gives an empty string.
std::string Utf8(const wchar_t* text, int length)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace

// Exit codes tell the failures apart: 2 for usage, 3 for no readable version resource, 4 for no
// translation, 5 when the output cannot be opened. The output is opened last, so the earlier
// failures leave an existing file untouched.
int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: verprobe <program> <output file>\n");
        return 2;
    }
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(argv[1], &handle);
    std::vector<char> data(size);
    if (size == 0 || !::GetFileVersionInfoW(argv[1], 0, size, data.data()))
        return 3;
    std::string out;
    void* value = nullptr;
    UINT length = 0;
    if (::VerQueryValueW(data.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<VS_FIXEDFILEINFO*>(value);
        char line[128];
        // Eight parts of at most five digits make 87 characters at the longest, which fits the
        // buffer.
        std::snprintf(line, sizeof line, "Fixed.FileVersion=%u.%u.%u.%u\nFixed.ProductVersion=%u.%u.%u.%u\n",
                      HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                      LOWORD(fixed->dwFileVersionLS), HIWORD(fixed->dwProductVersionMS),
                      LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                      LOWORD(fixed->dwProductVersionLS));
        out += line;
    }
    // Returning here also drops the fixed versions already gathered in out.
    if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return 4;
    const WORD* translation = static_cast<WORD*>(value);
    wchar_t block[64];
    std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
                                L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        // A text the resource lacks gets no line at all, rather than an empty value.
        if (::VerQueryValueW(data.data(), (std::wstring(block) + name).c_str(), &value, &length) && length > 0) {
            const auto* text = static_cast<const wchar_t*>(value);
            out += Utf8(name, -1).c_str();
            out += "=" + std::string(Utf8(text, -1).c_str()) + "\n";
        }
    }
    // Binary mode keeps each "\n" a single byte, where text mode would write a carriage return
    // before it.
    FILE* file = ::_wfopen(argv[2], L"wb");
    if (file == nullptr)
        return 5;
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
    return 0;
}
