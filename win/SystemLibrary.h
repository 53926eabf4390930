// DLLs loaded at run time from the system folder only. An elevated program
// that starts from a download folder must never pick up a DLL that was put
// there: a DLL that is not one of the system's known DLLs is otherwise looked
// for in the program's own folder first, before the system folder.
#pragma once

#include <windows.h>

#include <string>

namespace win {

// A loaded DLL, freed with FreeLibrary when its owner goes.
class Module {
public:
    Module() = default;
    explicit Module(HMODULE module) : m_module(module) {}
    ~Module()
    {
        if (m_module != nullptr)
            ::FreeLibrary(m_module);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    Module(Module&& other) noexcept : m_module(other.m_module) { other.m_module = nullptr; }
    Module& operator=(Module&& other) noexcept
    {
        if (this != &other) {
            if (m_module != nullptr)
                ::FreeLibrary(m_module);
            m_module = other.m_module;
            other.m_module = nullptr;
        }
        return *this;
    }

    HMODULE Get() const { return m_module; }
    bool IsLoaded() const { return m_module != nullptr; }

    // The export as a function pointer of the caller's type; null when missing.
    template <typename Fn> Fn Proc(const char* name) const
    {
        if (m_module == nullptr)
            return nullptr;
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(m_module, name)));
    }

private:
    HMODULE m_module = nullptr;
};

// The wide forms: the system folder's path reaches the loader exactly, whatever
// the code page.
using LoadLibraryExFn = HMODULE(WINAPI*)(LPCWSTR, HANDLE, DWORD);
using GetSystemDirectoryFn = UINT(WINAPI*)(LPWSTR, UINT);

// The system folder (System32; for a 32-bit process on 64-bit Windows the
// file system shows SysWOW64 under that name). Empty on failure, with the
// error in `error`. UTF-8, as every text inside the program.
std::string SystemDirectoryWith(GetSystemDirectoryFn getSystemDirectory, DWORD& error);

// Loads the DLL `name` (a bare file name) from the system folder and nowhere
// else. Null on failure, with the error of the failing call in `error`.
HMODULE LoadSystemLibraryWith(const char* name, LoadLibraryExFn loadLibraryEx, GetSystemDirectoryFn getSystemDirectory,
                              DWORD& error);

inline Module LoadSystemLibrary(const char* name, DWORD& error)
{
    return Module(LoadSystemLibraryWith(name, ::LoadLibraryExW, ::GetSystemDirectoryW, error));
}

} // namespace win
