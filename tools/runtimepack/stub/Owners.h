// Owners of what the stub takes from the system: heap blocks and file
// handles, each released where it was acquired.
#pragma once

#include <windows.h>

#include <cstddef>

namespace runtimestub {

// A block of the process heap (the stub uses no allocating type of the C++
// library).
class HeapBuffer {
public:
    HeapBuffer() = default;
    explicit HeapBuffer(std::size_t bytes) : m_data(::HeapAlloc(::GetProcessHeap(), 0, bytes ? bytes : 1)) {}
    ~HeapBuffer() { Free(); }
    void Reset(std::size_t bytes)
    {
        Free();
        m_data = ::HeapAlloc(::GetProcessHeap(), 0, bytes ? bytes : 1);
    }
    HeapBuffer(const HeapBuffer&) = delete;
    HeapBuffer& operator=(const HeapBuffer&) = delete;
    explicit operator bool() const { return m_data != nullptr; }
    unsigned char* Bytes() const { return static_cast<unsigned char*>(m_data); }
    wchar_t* Wide() const { return static_cast<wchar_t*>(m_data); }

private:
    void Free()
    {
        if (m_data)
            ::HeapFree(::GetProcessHeap(), 0, m_data);
        m_data = nullptr;
    }

    void* m_data = nullptr;
};

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    void Reset(HANDLE handle)
    {
        Close();
        m_handle = handle;
    }
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }
    // Gives the handle up to the caller.
    HANDLE Release()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }
    // False when the close reports a failure (the last bytes may be lost).
    bool Close()
    {
        if (!Valid())
            return true;
        const BOOL ok = ::CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return ok != FALSE;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// The longest path Windows handles (with the \\?\ prefix), in wide characters.
inline constexpr std::size_t kPathChars = 32768;
// The most bytes one WriteFile call moves.
inline constexpr std::size_t kSlice = 1 << 20;

} // namespace runtimestub
