#include "FolderTarget.h"

#include <cwchar>

#include "MakeFolders.h"

namespace runtimestub {

bool FolderTarget::MakeFolder(std::string_view entry)
{
    const std::size_t length = Compose(entry);
    if (length == 0)
        return false;
    const bool made = MakeFolders(m_path, m_base, length, m_error, m_base);
    return Record(m_error == kLinkInTheWay ? "a link or junction in the way of" : "cannot make the folder", made);
}

bool FolderTarget::BeginFile(std::string_view entry)
{
    const std::size_t length = Compose(entry);
    if (length == 0)
        return false;
    // The file's folders, made where missing and checked: no file is made
    // through a link.
    std::size_t parent = length;
    while (parent > m_base && m_path[parent] != L'\\')
        --parent;
    // Files come folder by folder: the folder checked last needs no second look.
    if (parent != m_checkedLength || std::wmemcmp(m_path, m_checked.Wide(), parent) != 0) {
        const wchar_t kept = m_path[parent];
        m_path[parent] = L'\0';
        const bool made = MakeFolders(m_path, m_base, parent, m_error, m_base);
        m_path[parent] = kept;
        if (!made) {
            m_checkedLength = 0;
            return Record(m_error == kLinkInTheWay ? "a link or junction in the way of" : "cannot make the folder",
                          false);
        }
        if (m_checked) {
            std::wmemcpy(m_checked.Wide(), m_path, parent);
            m_checkedLength = parent;
        }
    }
    m_file.Reset(Create());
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
    m_file.Close();
    ::DeleteFileW(m_path);
}

HANDLE FolderTarget::Create()
{
    constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE file = ::CreateFileW(m_path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, kFlags, nullptr);
    m_error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    if (file != INVALID_HANDLE_VALUE || (m_error != ERROR_FILE_EXISTS && m_error != ERROR_ALREADY_EXISTS))
        return file;
    file = ::CreateFileW(m_path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, kFlags, nullptr);
    m_error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    if (file == INVALID_HANDLE_VALUE)
        return file;
    if (ShapeOf(file) != Shape::File) {
        ::CloseHandle(file);
        m_error = kLinkInTheWay;
        return INVALID_HANDLE_VALUE;
    }
    if (!::SetEndOfFile(file)) {
        m_error = ::GetLastError();
        ::CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

std::size_t FolderTarget::Compose(std::string_view entry)
{
    m_path[m_base] = L'\\';
    const std::size_t room = kPathChars - m_base - 2;
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, entry.data(), static_cast<int>(entry.size()),
                                        m_path + m_base + 1, static_cast<int>(room));
    if (n <= 0) {
        m_error = ::GetLastError();
        m_path[m_base] = L'\0';
        Record("the name does not convert or is too long for", false);
        return 0;
    }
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
