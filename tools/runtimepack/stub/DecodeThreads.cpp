/*
 * Runs one job at a time on a fixed set of threads. Start stores the job and its context, then
 * sets each thread's go event; Main runs the job with its seat's index and sets the done event;
 * Wait returns once all of those are set. The threads share one job slot, so each Start needs its
 * Wait before the next.
 */
#include "DecodeThreads.h"

namespace runtimestub {

using runtimepack::kMaxWorkers;

Win32DecodeThreads::Win32DecodeThreads(unsigned wanted)
{
    for (unsigned i = 0; i < wanted && i < kMaxWorkers; ++i) {
        m_seats[i] = Seat{this, i};
        m_go[i] = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_done[i] = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_threads[i] = m_go[i] && m_done[i] ? ::CreateThread(nullptr, 0, Main, &m_seats[i], 0, nullptr) : nullptr;
        // The first seat that fails ends the loop, so seats 0 to m_count - 1 are complete.
        if (!m_threads[i]) {
            Close(i);
            break;
        }
        m_count = i + 1;
    }
}

Win32DecodeThreads::~Win32DecodeThreads()
{
    // Set before the go events: a woken thread tests it and leaves without running a job.
    m_quit = true;
    for (unsigned i = 0; i < m_count; ++i)
        ::SetEvent(m_go[i]);
    if (m_count > 0)
        ::WaitForMultipleObjects(m_count, m_threads, TRUE, INFINITE);
    for (unsigned i = 0; i < m_count; ++i)
        Close(i);
}

void Win32DecodeThreads::Start(Job job, void* context)
{
    m_job = job;
    m_context = context;
    if (m_count == 0)
        job(context, 0);
    for (unsigned i = 0; i < m_count; ++i)
        ::SetEvent(m_go[i]);
}

void Win32DecodeThreads::Wait()
{
    if (m_count > 0)
        ::WaitForMultipleObjects(m_count, m_done, TRUE, INFINITE);
}

DWORD WINAPI Win32DecodeThreads::Main(void* parameter)
{
    const Seat& seat = *static_cast<Seat*>(parameter);
    Win32DecodeThreads& workers = *seat.workers;
    while (::WaitForSingleObject(workers.m_go[seat.index], INFINITE) == WAIT_OBJECT_0 && !workers.m_quit) {
        workers.m_job(workers.m_context, seat.index);
        ::SetEvent(workers.m_done[seat.index]);
    }
    return 0;
}

void Win32DecodeThreads::Close(unsigned i)
{
    for (HANDLE* handle : {&m_threads[i], &m_go[i], &m_done[i]})
        if (*handle) {
            ::CloseHandle(*handle);
            *handle = nullptr;
        }
}

unsigned DecodeThreadsFor(std::uint32_t frames)
{
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    unsigned count = system.dwNumberOfProcessors < 2 ? 2 : system.dwNumberOfProcessors;
    count = count > kMaxWorkers ? kMaxWorkers : count;
    // The frame count beats the floor of two: 1 frame gives 1, and 0 frames still give 1.
    return frames < count ? (frames == 0 ? 1 : frames) : count;
}

} // namespace runtimestub
