// Where the stub writes the unpacked entries: under a folder, by wide paths
// with the \\?\ prefix so that deep trees are not cut at 260 characters.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "Locate.h"
#include "Owners.h"

namespace runtimestub {

class FolderTarget : public runtimepack::Target {
public:
    // path holds kPathChars wide characters, the folder in its first
    // baseLength.
    FolderTarget(wchar_t* path, std::size_t baseLength)
        : m_path(path), m_base(baseLength), m_checked(kPathChars * sizeof(wchar_t))
    {
    }

    bool MakeFolder(std::string_view entry) override;
    bool BeginFile(std::string_view entry) override;
    bool Write(const unsigned char* data, std::size_t length) override;
    bool EndFile() override;
    void AbandonFile() override;

    // What failed last, and the system's error code for it.
    const char* What() const { return m_what; }
    DWORD Error() const { return m_error; }
    bool LinkInTheWay() const;

private:
    // A new file, or one of this name that is there already and is a plain
    // file of one name, emptied: never one reached through a link at its name.
    HANDLE Create();
    // The base, a backslash and the entry (UTF-8, '/' turned into '\');
    // 0 when it does not convert or does not fit.
    std::size_t Compose(std::string_view entry);
    bool Record(const char* what, bool ok);

    wchar_t* m_path;
    std::size_t m_base;
    HeapBuffer m_checked;            // the folder whose files were made last, checked
    std::size_t m_checkedLength = 0; // 0: none
    FileHandle m_file;
    DWORD m_error = 0;
    const char* m_what = "";
};

} // namespace runtimestub
