#include "FolderTarget.h"

#include "MakeFolders.h"

namespace runtimestub {

bool FolderTarget::MakeFolder(std::string_view entry)
{
    const std::size_t length = Compose(entry);
    if (length == 0)
        return false;
    return Record("cannot make the folder", MakeFolders(m_path, m_base, length, m_error));
}

bool FolderTarget::BeginFile(std::string_view entry)
{
    const std::size_t length = Compose(entry);
    if (length == 0)
        return false;
    m_file.Reset(Create());
    if (!m_file.Valid() && m_error == ERROR_PATH_NOT_FOUND) {
        std::size_t parent = length;
        while (parent > m_base && m_path[parent] != L'\\')
            --parent;
        const wchar_t kept = m_path[parent];
        m_path[parent] = L'\0';
        const bool made = MakeFolders(m_path, m_base, parent, m_error);
        m_path[parent] = kept;
        if (made)
            m_file.Reset(Create());
    }
    return Record("cannot create the file", m_file.Valid());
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
    const HANDLE file = ::CreateFileW(m_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    m_error = file == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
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

bool FolderTarget::Record(const char* what, bool ok)
{
    if (!ok)
        m_what = what;
    return ok;
}

} // namespace runtimestub
