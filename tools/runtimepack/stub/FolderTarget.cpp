/*
 * Turns package entries into folders and files below a held target folder. Compose puts the
 * entry's name behind the target path, Hold walks its folders one handle at a time and keeps those
 * the next entry shares, and Create makes or empties the file in the deepest one. A file then runs
 * through BeginFile, any number of Write calls, and EndFile or AbandonFile. The handles in
 * Levels() and the names in m_held describe the same chain and change together. Failures leave a
 * reason and an error code through Record and m_error.
 */
#include "FolderTarget.h"

#include <winternl.h>

#include <cwchar>

#include "MakeFolders.h"
#include "PauseSeam.h"

namespace runtimestub {

namespace {

// Every name is at least one character and a backslash.
constexpr std::size_t kMaxLevels = kPathChars / 2 + 1;
// A file is written, and removed through its own handle when it cannot be finished.
constexpr ACCESS_MASK kFileAccess = GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE;
// FILE_NON_DIRECTORY_FILE makes the call fail when a folder already has the file's name.
constexpr ULONG kFileOptions = FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY;

} // namespace

FolderTarget::FolderTarget(wchar_t* path, std::size_t baseLength, HANDLE target)
    : m_path(path), m_base(baseLength), m_final(kPathChars * sizeof(wchar_t)), m_held(kPathChars * sizeof(wchar_t)),
      m_levels(kMaxLevels * sizeof(Level)), m_scratch(kPathChars * sizeof(wchar_t))
{
    if (!m_final || !m_held || !m_levels || !m_scratch) {
        m_error = ERROR_NOT_ENOUGH_MEMORY;
        return;
    }
    // Level 0 is the caller's handle. m_depth counts only the levels above it, so Release never
    // closes this one.
    Levels()[0] = Level{target, 0};
    m_finalLength = FinalPath(target, m_final.Wide());
    // A drive root reaches "X:\": its children follow without a second backslash.
    if (m_finalLength > 0 && m_final.Wide()[m_finalLength - 1] == L'\\')
        --m_finalLength;
    if (m_finalLength == 0)
        m_error = ::GetLastError();
}

FolderTarget::~FolderTarget()
{
    // The file goes before the folders that hold it. Without m_levels there is no table to walk.
    m_file.Close();
    if (m_levels)
        Release(0);
}

void FolderTarget::Release(std::size_t keep)
{
    for (; m_depth > keep; --m_depth)
        ::CloseHandle(Levels()[m_depth].folder);
}

bool FolderTarget::Hold(const wchar_t* relative, std::size_t length)
{
    // The deepest folder held that is a folder of this entry too.
    const wchar_t* held = m_held.Wide();
    // A level fits only if its name ends at a separator or at the end of the entry. With "bin\x64"
    // held, "bin\x86" keeps level 1 (end 3) and starts at 4, while "bin2" keeps nothing, because
    // its character 3 is '2' and not a backslash.
    std::size_t keep = m_depth;
    for (; keep > 0; --keep) {
        const std::size_t end = Levels()[keep].end;
        if (end <= length && (end == length || relative[end] == L'\\') && std::wmemcmp(relative, held, end) == 0)
            break;
    }
    Release(keep);
    std::size_t start = keep > 0 ? Levels()[keep].end + 1 : 0;
    while (start < length) {
        std::size_t end = start;
        while (end < length && relative[end] != L'\\')
            ++end;
        // The new level goes to m_depth + 1, which must stay inside the table of kMaxLevels.
        if (m_depth + 1 >= kMaxLevels) {
            m_error = ERROR_FILENAME_EXCED_RANGE;
            return false;
        }
        // The share mode lacks FILE_SHARE_DELETE, so the folder cannot be renamed or deleted while
        // held. The check covers the whole chain from the target down to this name, not just the
        // last part.
        const HANDLE folder = HoldFolder(Levels()[m_depth].folder, relative + start, end - start, m_final.Wide(),
                                         m_finalLength, relative, end, FILE_SHARE_READ | FILE_SHARE_WRITE, m_error);
        if (folder == INVALID_HANDLE_VALUE)
            return false;
        // The name joins m_held only once its folder is held, so after a failure the chain still
        // matches the levels, and the next entry can build on it.
        std::wmemcpy(m_held.Wide() + start, relative + start, end - start);
        if (start > 0)
            m_held.Wide()[start - 1] = L'\\';
        Levels()[++m_depth] = Level{folder, end};
        start = end + 1;
    }
    return true;
}

bool FolderTarget::MakeFolder(std::string_view entry)
{
    const std::size_t length = Compose(entry);
    if (length == 0)
        return false;
    const bool held = Hold(m_path + m_base + 1, length - m_base - 1);
    return Record(m_error == kLinkInTheWay ? "a link or junction in the way of" : "cannot make the folder", held);
}

bool FolderTarget::BeginFile(std::string_view entry)
{
    PauseBefore(entry);
    const std::size_t length = Compose(entry);
    if (length == 0)
        return false;
    const wchar_t* relative = m_path + m_base + 1;
    // For "bin\a.dll" this stops at 4, and Hold gets the 3 characters of "bin". A file directly
    // below the target stops at 0, and Hold then lets go of all folders.
    std::size_t name = length - m_base - 1; // where the file's own name begins
    while (name > 0 && relative[name - 1] != L'\\')
        --name;
    // Its folders, held: made where missing, and no link among them.
    if (!Hold(relative, name > 0 ? name - 1 : 0))
        return Record(m_error == kLinkInTheWay ? "a link or junction in the way of" : "cannot make the folder", false);
    m_file.Reset(Create(relative, name, length - m_base - 1));
    return Record(m_error == kLinkInTheWay ? "a link or a second name in the way of" : "cannot create the file",
                  m_file.Valid());
}

bool FolderTarget::Write(const unsigned char* data, std::size_t length)
{
    while (length > 0) {
        const DWORD slice = length > kSlice ? static_cast<DWORD>(kSlice) : static_cast<DWORD>(length);
        DWORD written = 0;
        const BOOL ok = ::WriteFile(m_file.Get(), data, slice, &written, nullptr);
        m_error = ok ? 0 : ::GetLastError();
        // A call that succeeds but writes nothing counts as a failure too, or the loop would never
        // end.
        if (!ok || written == 0)
            return Record("cannot write", false);
        data += written;
        length -= written;
    }
    return true;
}

bool FolderTarget::EndFile()
{
    const bool ok = m_file.Close();
    m_error = ok ? 0 : ::GetLastError();
    return Record("cannot close", ok);
}

void FolderTarget::AbandonFile()
{
    // Removed through the handle it was written by: its name may be anything by now.
    FILE_DISPOSITION_INFO gone{TRUE};
    ::SetFileInformationByHandle(m_file.Get(), FileDispositionInfo, &gone, sizeof gone);
    m_file.Close();
}

HANDLE FolderTarget::Create(const wchar_t* relative, std::size_t nameAt, std::size_t length)
{
    const HANDLE folder = Levels()[m_depth].folder;
    bool made = false;
    // Share mode 0 keeps others from opening the file while it is written. FILE_CREATE comes first
    // because a file made by this call needs no checks; only a name already taken goes on to the
    // second open.
    HANDLE file = CreateBelow(folder, relative + nameAt, length - nameAt, kFileAccess, 0, FILE_CREATE, kFileOptions,
                              m_error, made);
    if (file != INVALID_HANDLE_VALUE || m_error != ERROR_ALREADY_EXISTS)
        return file;
    // There already: opened as it is (a link itself, not what it leads to),
    // and emptied only when that very handle shows a plain file of one name
    // that lies where its name says.
    FileHandle there(CreateBelow(folder, relative + nameAt, length - nameAt, kFileAccess, 0, FILE_OPEN, kFileOptions,
                                 m_error, made));
    if (!there.Valid())
        return INVALID_HANDLE_VALUE;
    if (ShapeOf(there.Get()) != Shape::File || !Reaches(m_scratch.Wide(), FinalPath(there.Get(), m_scratch.Wide()),
                                                        m_final.Wide(), m_finalLength, relative, length)) {
        m_error = kLinkInTheWay;
        return INVALID_HANDLE_VALUE;
    }
    // The handle was just opened and its position is 0, so this cuts the file to nothing. Opening
    // with an overwriting disposition would have emptied it before the checks above.
    if (!::SetEndOfFile(there.Get())) {
        m_error = ::GetLastError();
        return INVALID_HANDLE_VALUE;
    }
    return there.Release();
}

std::size_t FolderTarget::Compose(std::string_view entry)
{
    m_path[m_base] = L'\\';
    // Two characters are set aside, for the backslash and the closing null.
    const std::size_t room = kPathChars - m_base - 2;
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, entry.data(), static_cast<int>(entry.size()),
                                        m_path + m_base + 1, static_cast<int>(room));
    // An empty entry ends here as well, since the conversion rejects a length of 0.
    if (n <= 0) {
        m_error = ::GetLastError();
        m_path[m_base] = L'\0';
        Record("the name does not convert or is too long for", false);
        return 0;
    }
    // The length counts the target path too, so callers take off m_base + 1: with a base of 20,
    // "bin/a.dll" gives 30, and 30 - 20 - 1 is its own 9.
    const std::size_t length = m_base + 1 + static_cast<std::size_t>(n);
    for (std::size_t i = m_base + 1; i < length; ++i)
        if (m_path[i] == L'/')
            m_path[i] = L'\\';
    m_path[length] = L'\0';
    return length;
}

bool FolderTarget::LinkInTheWay() const
{
    return m_error == kLinkInTheWay;
}

bool FolderTarget::Record(const char* what, bool ok)
{
    if (!ok)
        m_what = what;
    return ok;
}

} // namespace runtimestub
