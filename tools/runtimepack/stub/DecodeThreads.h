// The stub's decoding workers: Win32 threads that wait for a batch, run their
// job and report done. With no thread to be had the jobs run on the calling
// thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "Frames.h"

namespace runtimestub {

class Win32DecodeThreads : public runtimepack::Workers {
public:
    explicit Win32DecodeThreads(unsigned wanted);
    ~Win32DecodeThreads() override;
    Win32DecodeThreads(const Win32DecodeThreads&) = delete;
    Win32DecodeThreads& operator=(const Win32DecodeThreads&) = delete;

    unsigned Count() const override { return m_count > 0 ? m_count : 1; }
    void Start(Job job, void* context) override;
    void Wait() override;

private:
    struct Seat {
        Win32DecodeThreads* workers;
        unsigned index;
    };

    static DWORD WINAPI Main(void* parameter);
    void Close(unsigned i);

    Seat m_seats[runtimepack::kMaxWorkers] = {};
    HANDLE m_threads[runtimepack::kMaxWorkers] = {};
    HANDLE m_go[runtimepack::kMaxWorkers] = {};
    HANDLE m_done[runtimepack::kMaxWorkers] = {};
    unsigned m_count = 0;
    Job m_job = nullptr;
    void* m_context = nullptr;
    volatile bool m_quit = false;
};

// As many decoding threads as processors, at least two (decoding overlaps
// the writes even on one), at most kMaxWorkers, and no more than frames.
unsigned DecodeThreadsFor(std::uint32_t frames);

} // namespace runtimestub
