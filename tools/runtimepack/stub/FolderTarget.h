// Where the stub writes the unpacked entries: below the held target folder,
// each folder made once and held while entries are written into it, each file
// made relative to its folder's handle, one name per call. Nothing is opened
// by a path that a link could redirect after the stub looked at it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "Locate.h"
#include "Owners.h"

namespace runtimestub {

class FolderTarget : public runtimepack::Target {
public:
    // path holds kPathChars wide characters, the target folder's full path in
    // its first baseLength; target is its held handle (the caller's, open
    // until this is gone).
    FolderTarget(wchar_t* path, std::size_t baseLength, HANDLE target);
    ~FolderTarget() override;
    FolderTarget(const FolderTarget&) = delete;
    FolderTarget& operator=(const FolderTarget&) = delete;
    // False when its buffers could not be had or the target's own path
    // cannot be told (Error() says which).
    explicit operator bool() const { return m_finalLength > 0 && m_levels && m_held; }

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
    struct Level {
        HANDLE folder;
        std::size_t end; // where its name ends in the held chain
    };

    // Holds the folders of relative[0..length) (names below the target joined
    // by backslashes): those held for the last entry are kept, the others
    // closed, the missing made.
    bool Hold(const wchar_t* relative, std::size_t length);
    void Release(std::size_t keep);
    Level* Levels() const { return reinterpret_cast<Level*>(m_levels.Bytes()); }
    // The file `name` in the folder held last: new, or one of this name that
    // is there already and is a plain file of one name, emptied through the
    // handle that was checked.
    HANDLE Create(const wchar_t* relative, std::size_t nameAt, std::size_t length);
    // The target, a backslash and the entry (UTF-8, '/' turned into '\');
    // 0 when it does not convert or does not fit.
    std::size_t Compose(std::string_view entry);
    bool Record(const char* what, bool ok);

    wchar_t* m_path;
    std::size_t m_base;
    HeapBuffer m_final; // where the target's handle reaches
    std::size_t m_finalLength = 0;
    HeapBuffer m_held;       // the chain of folders held, relative to the target
    HeapBuffer m_levels;     // their handles, the target's first
    std::size_t m_depth = 0; // folders held below the target
    HeapBuffer m_scratch;    // where a file that was there already leads
    FileHandle m_file;
    DWORD m_error = 0;
    const char* m_what = "";
};

} // namespace runtimestub
