// Child processes: run and wait, start without waiting, and the runtime
// package's size query read through a pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <windows.h>

#include "core/SizeReply.h"

namespace ExeProc {

// The child's exit code; -1 when it cannot be created or waited for, or its
// exit code cannot be read.
int ExeandWait(const std::string& cmdLine);

// The same, and tells whether the child was created at all: an exit code of
// 4294967295 and a child that never started both give -1. `onCreated`, when
// given, is called with `context` once the child exists, before the wait.
using CreatedFn = void (*)(void* context);
int ExeandWait(const std::string& cmdLine, bool& started, CreatedFn onCreated = nullptr, void* context = nullptr);

// Starts the child from a short-lived thread and returns once that thread has
// ended: 0 when the child was created; -1 when it could not be, or when waiting
// for the thread or reading its result failed. Ends the process with -1 when
// the thread cannot be created.
int execute(const std::string& cmdLine);
// The same, and tells whether the child may have been created: false only
// when it certainly was not (a failed wait for the starter leaves it true).
int execute(const std::string& cmdLine, bool& started);

// The starter thread of execute: creates the child from the writable command
// line it is given (UTF-16, a std::wstring's buffer) and ends at once; 0 when
// the child was created, else -1.
DWORD WINAPI ThreadProc(LPVOID cmdLine);

// The longest command line a child may be given, in UTF-16 units. Windows
// counts the terminating zero in its bound of 32,767 and refuses a longer line
// (error 87); Wine may start the child with the line cut, so every child's line
// is checked here before it is created.
inline constexpr std::size_t kMaxCommandLine = 32766;

// False, with an error record (the tag, the line's length), when the command
// line is too long for a child.
bool CommandLineFits(const char* tag, const std::string& cmdLine);

// The size that the package prints after "size="; -1 when the pipe or the child
// cannot be created, or the child's exit code cannot be read; 0 when the reply
// holds no size. A number that is no size
// (negative, or beyond the signed 64-bit range) comes back as the C library
// reads it; only `reply` tells it apart.
std::int64_t JreSize(const std::string& cmdLine);

// The same, and what the reply said: no size, a size, or a number that is not
// one, with the number's text. `reply` says no size when the package never ran.
std::int64_t JreSize(const std::string& cmdLine, core::SizeReply& reply);

// The same, and the package's exit code: 0 unless it ran and its exit code
// was read. The size is read from the reply whatever the code; what a
// non-zero one means is the caller's to decide.
std::int64_t JreSize(const std::string& cmdLine, core::SizeReply& reply, long& exitCode);

// How a child's exit code is read; tests put a failing one here.
using GetExitCodeProcessFn = BOOL(WINAPI*)(HANDLE, LPDWORD);
extern GetExitCodeProcessFn g_getExitCodeProcess;

// The number in a package's reply: the decimal after the first "size=", up to
// the line feed that follows it; 0 without "size=" or without that line feed.
std::int64_t ParseSizeReply(const std::string& reply);

} // namespace ExeProc
