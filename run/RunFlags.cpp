/*
 * Reads or writes one RunFlags field at a time, chosen by member pointer, under a single lock
 * shared by all RunFlags objects. Before Init the access goes ahead without the lock.
 */
#include "run/RunFlags.h"

#include "win/Handle.h"

namespace FlagsLock {

namespace {

win::CriticalSection g_lock;

// Takes the lock for one access when it is live.
class Guard {
public:
    Guard() : m_taken(g_lock.IsLive())
    {
        if (m_taken)
            g_lock.Enter();
    }
    ~Guard()
    {
        // Follows what the constructor saw rather than asking IsLive again, so Leave is called
        // only after a matching Enter.
        if (m_taken)
            g_lock.Leave();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    bool m_taken;
};

} // namespace

void Init()
{
    g_lock.Init();
}

void Delete()
{
    g_lock.Delete();
}

bool Read(const RunFlags& flags, bool RunFlags::*field)
{
    Guard guard;
    return flags.*field;
}

void Write(RunFlags& flags, bool RunFlags::*field, bool value)
{
    Guard guard;
    flags.*field = value;
}

} // namespace FlagsLock
