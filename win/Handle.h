// RAII owners for the kernel objects the program holds. Each closes what it
// owns exactly once, on every way out of the scope that acquired it.
#pragma once

#include <windows.h>

namespace win {

// A kernel handle closed with CloseHandle (process, thread, file, pipe end).
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : m_h(other.Detach()) {}
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            Close();
            m_h = other.Detach();
        }
        return *this;
    }

    HANDLE Get() const { return m_h; }
    bool IsValid() const { return m_h != nullptr && m_h != INVALID_HANDLE_VALUE; }

    // Closes the handle now; true when there was nothing to close or it closed.
    bool Close()
    {
        if (!IsValid()) {
            m_h = nullptr;
            return true;
        }
        const BOOL ok = ::CloseHandle(m_h);
        m_h = nullptr;
        return ok != FALSE;
    }

    HANDLE Detach()
    {
        HANDLE h = m_h;
        m_h = nullptr;
        return h;
    }

    // For calls that return a handle through a pointer.
    HANDLE* Receive()
    {
        Close();
        return &m_h;
    }

private:
    HANDLE m_h = nullptr;
};

// A directory enumeration closed with FindClose.
class FindHandle {
public:
    explicit FindHandle(HANDLE h) : m_h(h) {}
    ~FindHandle()
    {
        if (IsValid())
            ::FindClose(m_h);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;

    HANDLE Get() const { return m_h; }
    bool IsValid() const { return m_h != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_h;
};

// A critical section with explicit initialise and delete, for a lock whose life
// is shorter than the object that holds it.
class CriticalSection {
public:
    CriticalSection() = default;
    ~CriticalSection() { Delete(); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Init()
    {
        if (!m_live) {
            ::InitializeCriticalSection(&m_cs);
            m_live = true;
        }
    }
    void Delete()
    {
        if (m_live) {
            ::DeleteCriticalSection(&m_cs);
            m_live = false;
        }
    }
    bool IsLive() const { return m_live; }
    void Enter() { ::EnterCriticalSection(&m_cs); }
    void Leave() { ::LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs{};
    bool m_live = false;
};

} // namespace win
