// A staged file held for the launch, and checked against what was staged.
#include <cstring>
#include <vector>

#include "staging/CopyFiles.h"
#include "win/HeldFolder.h"
#include "win/Utf.h"

namespace staging {

namespace {

// A virus scanner may look at a file just written; the hold waits for it.
constexpr int kHoldAttempts = 50;
constexpr DWORD kHoldPauseMs = 100;

// Reads the whole of both from their starts and compares them.
bool SameContent(HANDLE a, HANDLE b)
{
    for (HANDLE h : {a, b}) {
        LARGE_INTEGER start{};
        if (!::SetFilePointerEx(h, start, nullptr, FILE_BEGIN))
            return false;
    }
    std::vector<char> left(64 * 1024);
    std::vector<char> right(left.size());
    for (;;) {
        DWORD gotLeft = 0;
        DWORD gotRight = 0;
        if (!::ReadFile(a, left.data(), static_cast<DWORD>(left.size()), &gotLeft, nullptr) ||
            !::ReadFile(b, right.data(), static_cast<DWORD>(right.size()), &gotRight, nullptr))
            return false;
        // Both are local files that nobody writes now: a read fills the buffer
        // up to the end of the file.
        if (gotLeft != gotRight || std::memcmp(left.data(), right.data(), gotLeft) != 0)
            return false;
        if (gotLeft == 0)
            return true;
    }
}

} // namespace

HeldFile HoldStagedFile(const std::string& path, win::Handle& held)
{
    held.Close();
    win::Handle file;
    for (int attempt = 0;; ++attempt) {
        file = win::OpenNoFollow(path, GENERIC_READ, FILE_SHARE_READ);
        if (file.IsValid())
            break;
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return HeldFile::kMissing;
        if (error != ERROR_SHARING_VIOLATION || attempt + 1 >= kHoldAttempts)
            return HeldFile::kInUse;
        ::Sleep(kHoldPauseMs);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.Get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        info.nNumberOfLinks != 1)
        return HeldFile::kLinked;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return HeldFile::kMissing; // a folder is no program: the launch reports it
    const std::string reached = win::FinalPathOf(file.Get());
    if (reached.empty() || !win::SamePath(reached, win::LongPathName(win::FullPathName(path))))
        return HeldFile::kElsewhere;
    held = std::move(file);
    return HeldFile::kHeld;
}

} // namespace staging

bool CCopyFiles::SameAsCopied(const std::string& target, HANDLE held) const
{
    // A later pair for the same target is the one that stands.
    const CopyNode* copied = nullptr;
    const std::string full = win::FullPathName(target);
    for (const CopyNode* node = &m_head; node != m_tail && node != nullptr; node = node->next) {
        if (win::SamePath(win::FullPathName(node->target), full))
            copied = node;
    }
    if (copied == nullptr)
        return true;
    win::Handle source(::CreateFileW(win::ToWide(copied->source).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    return source.IsValid() && staging::SameContent(source.Get(), held);
}
