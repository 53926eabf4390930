// The block of flags that the driver or the dialog, the worker thread and the
// sequence share, and the one process-wide lock that guards every access to it.
#pragma once

struct RunFlags {
    bool m_cancel = false;  // the user asked to cancel
    bool m_success = true;  // the sequence's result, written by the worker
    bool m_done = false;    // the worker has finished
    bool m_nospace = false; // the preparation failed for lack of space
};

// The flags lock. Whoever runs the sequence (the driver in quiet mode, the
// dialog's start handler otherwise) initialises it first and deletes it once
// nobody touches the flags any more; Read and Write take it for one access.
namespace FlagsLock {
void Init();
void Delete();
bool Read(const RunFlags& flags, bool RunFlags::*field);
void Write(RunFlags& flags, bool RunFlags::*field, bool value);
} // namespace FlagsLock

// Initialises the flags lock for the life of a scope.
class FlagsLockScope {
public:
    FlagsLockScope() { FlagsLock::Init(); }
    ~FlagsLockScope() { FlagsLock::Delete(); }
    FlagsLockScope(const FlagsLockScope&) = delete;
    FlagsLockScope& operator=(const FlagsLockScope&) = delete;
};
