// Child processes. Every child starts hidden (SW_HIDE) with the Bootstrap's own
// environment and current directory; the first token of the command line names
// the program.
#include "sys/ExeProc.h"

#include <memory>

#include "log/Exceptions.h"
#include "log/LastError.h"
#include "log/Logger.h"
#include "core/Utf8.h"
#include "win/Handle.h"
#include "win/Utf.h"

namespace ExeProc {

namespace {

// Chunk size of the pipe reads.
constexpr DWORD kReadChunk = 260;

STARTUPINFOW HiddenStartup()
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    return startup;
}

// The owned handles of a created child.
struct Child {
    win::Handle process;
    win::Handle thread;
};

// The command line is the child's exactly as composed: UTF-16 of its UTF-8, in a
// writable buffer as CreateProcessW wants it.
bool CreateChild(wchar_t* cmdLine, BOOL inheritHandles, STARTUPINFOW& startup, Child& child)
{
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, cmdLine, nullptr, nullptr, inheritHandles, 0, nullptr, nullptr, &startup, &info))
        return false;
    child.process = win::Handle(info.hProcess);
    child.thread = win::Handle(info.hThread);
    return true;
}

// How long the reader waits for the child before it looks at the pipe again.
constexpr DWORD kPollMs = 10;

// Reads what the pipe holds, without waiting for more; false once every write
// end is closed.
bool ReadWhatIsThere(HANDLE readEnd, core::SizeReplyParser& parser)
{
    char chunk[kReadChunk];
    DWORD available = 0;
    while (::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) {
        if (available == 0)
            return true;
        DWORD got = 0;
        if (!::ReadFile(readEnd, chunk, available < kReadChunk ? available : kReadChunk, &got, nullptr))
            return false;
        parser.Feed(chunk, got);
    }
    return false;
}

// Reads the child's reply while it runs, so that a chatty child never stalls
// on a full pipe, until the child has ended and the pipe is empty, or every
// write end is closed. Not until every write end is closed alone: a process
// that inherited the write end from the child (one it started, or one the
// system started for it, such as a console host) may hold it long after the
// child has ended, and what it writes is not the package's reply. Everything
// the child wrote is in the pipe when it has ended: its writes completed
// before it could end. Only what the size needs is kept, however much the
// child writes.
core::SizeReply DrainPipe(HANDLE readEnd, HANDLE process)
{
    core::SizeReplyParser parser;
    while (ReadWhatIsThere(readEnd, parser)) {
        if (::WaitForSingleObject(process, kPollMs) != WAIT_TIMEOUT) {
            ReadWhatIsThere(readEnd, parser);
            break;
        }
    }
    return parser.Result();
}

} // namespace

GetExitCodeProcessFn g_getExitCodeProcess = ::GetExitCodeProcess;

bool CommandLineFits(const char* tag, const std::string& cmdLine)
{
    // Windows counts the line in UTF-16 units.
    const std::size_t length = core::Utf16Length(cmdLine);
    if (length <= kMaxCommandLine)
        return true;
    Logger::Error(tag, static_cast<int>(length));
    return false;
}

std::int64_t ParseSizeReply(const std::string& reply)
{
    return core::ParseSizeReply(reply).value;
}

int ExeandWait(const std::string& cmdLine, bool& started, CreatedFn onCreated, void* context)
{
    started = false;
    if (!CommandLineFits("ExeProc::ExeandWait::command line too long", cmdLine))
        return -1;
    std::wstring writable = win::ToWide(cmdLine);
    STARTUPINFOW startup = HiddenStartup();
    Child child;
    if (!CreateChild(writable.data(), FALSE, startup, child)) {
        // A quiet run logs no launcher command: the log says here what was tried.
        LogLastError("ExeProc::ExeandWait::CreateProcess", "ExeProc::ExeandWait::CreateProcess::cmd", cmdLine);
        return -1;
    }
    started = true;
    if (onCreated != nullptr)
        onCreated(context);

    if (::WaitForSingleObject(child.process.Get(), INFINITE) == WAIT_FAILED) {
        LogLastError("ExeProc::ExeandWait::WaitForSingleObject", "ExeProc::ExeandWait::WaitForSingleObject::cmd",
                     cmdLine);
        return -1;
    }

    // An exit code that cannot be read is no success.
    DWORD exitCode = 0;
    if (!g_getExitCodeProcess(child.process.Get(), &exitCode))
        return FailWithLastError("ExeProc::ExeandWait::GetExitCodeProcess", -1);
    Logger::Info("ExeProc::ExeandWait::GetExitCodeProcess", static_cast<long>(exitCode));
    return static_cast<int>(exitCode);
}

int ExeandWait(const std::string& cmdLine)
{
    bool started = false;
    return ExeandWait(cmdLine, started);
}

DWORD WINAPI ThreadProc(LPVOID cmdLine)
{
    // A thread's start routine: nothing may leave it, not even a record that
    // runs out of memory.
    try {
        STARTUPINFOW startup = HiddenStartup();
        Child child;
        if (!CreateChild(static_cast<wchar_t*>(cmdLine), FALSE, startup, child)) {
            const DWORD error = ::GetLastError();
            Logger::Error("ExeProc::ThreadProc::CreateProcess::cmd", win::ToUtf8(static_cast<const wchar_t*>(cmdLine)));
            Logger::Error("ExeProc::ThreadProc::CreateProcess", static_cast<int>(error));
            return static_cast<DWORD>(-1);
        }
        // The child runs on by itself; only our handles to it are closed.
        return 0;
    } catch (...) {
        LogCurrentException("ExeProc::ThreadProc::exception");
        return static_cast<DWORD>(-1);
    }
}

int execute(const std::string& cmdLine)
{
    bool started = false;
    return execute(cmdLine, started);
}

int execute(const std::string& cmdLine, bool& started)
{
    started = false;
    if (!CommandLineFits("ExeProc::execute::command line too long", cmdLine))
        return -1;
    // The starter thread's writable copy; it must live until the thread has ended.
    auto writable = std::make_unique<std::wstring>(win::ToWide(cmdLine));
    win::Handle thread(::CreateThread(nullptr, 0, ThreadProc, writable->data(), 0, nullptr));
    if (!thread.IsValid()) {
        LogLastError("ExeProc::execute::CreateThread");
        ::ExitProcess(static_cast<UINT>(-1));
    }

    // From here on the child may exist, until the starter says it does not.
    started = true;
    const HANDLE waitFor[] = {thread.Get()};
    if (::WaitForMultipleObjects(1, waitFor, TRUE, INFINITE) == WAIT_FAILED) {
        LogLastError("ExeProc::execute::WaitForMultipleObjects");
        // The thread may still be reading the command line: leave it its copy.
        static_cast<void>(writable.release());
        return -1;
    }
    // The starter's own result: whether the child was created.
    DWORD created = static_cast<DWORD>(-1);
    if (!::GetExitCodeThread(thread.Get(), &created))
        return FailWithLastError("ExeProc::execute::GetExitCodeThread", -1);
    started = created == 0;
    return started ? 0 : -1;
}

std::int64_t JreSize(const std::string& cmdLine)
{
    core::SizeReply reply;
    return JreSize(cmdLine, reply);
}

std::int64_t JreSize(const std::string& cmdLine, core::SizeReply& reply)
{
    long exitCode = 0;
    return JreSize(cmdLine, reply, exitCode);
}

std::int64_t JreSize(const std::string& cmdLine, core::SizeReply& reply, long& exitCode)
{
    reply = core::SizeReply{};
    exitCode = 0;
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof security;
    security.lpSecurityDescriptor = nullptr;
    security.bInheritHandle = TRUE;

    if (!CommandLineFits("ExeProc::JreSize::command line too long", cmdLine))
        return -1;

    win::Handle readEnd;
    win::Handle writeEnd;
    if (!::CreatePipe(readEnd.Receive(), writeEnd.Receive(), &security, 0))
        return FailWithLastError("ExeProc::StartProcess::CreatePipe", -1);
    if (!::SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0))
        LogLastError("ExeProc::JreSize::SetHandleInformation");

    std::wstring writable = win::ToWide(cmdLine);
    STARTUPINFOW startup = HiddenStartup();
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd.Get();
    startup.hStdError = writeEnd.Get();
    Child child;
    if (!CreateChild(writable.data(), TRUE, startup, child)) {
        LogLastError("ExeProc::JreSize::CreateChildProcess", "ExeProc::JreSize::CreateChildProcess::cmd", cmdLine);
        return -1;
    }

    // Our copy of the write end goes first, so that the read below ends when the
    // child's copy closes; the reply is read while the child runs.
    const bool writeEndClosed = writeEnd.Close();
    core::SizeReply read;
    if (writeEndClosed)
        read = DrainPipe(readEnd.Get(), child.process.Get());

    bool exitCodeUnread = false;
    if (::WaitForSingleObject(child.process.Get(), INFINITE) == WAIT_FAILED) {
        // Without the wait the package may still be running: its answer is not final.
        LogLastError("ExeProc::JreSize::WaitForSingleObject");
        exitCodeUnread = true;
    } else {
        DWORD code = 0;
        if (g_getExitCodeProcess(child.process.Get(), &code)) {
            exitCode = static_cast<long>(code);
            Logger::Info("ExeProc::CreateChildProcess::GetExitCodeProcess", exitCode);
        } else {
            LogLastError("ExeProc::CreateChildProcess::GetExitCodeProcess");
            exitCodeUnread = true;
        }
    }
    child.process.Close();
    child.thread.Close();

    if (!writeEndClosed) {
        Logger::Error("Jre::GetSz", "Closing handle failed");
        return 0;
    }
    // Whatever it printed, a package whose end cannot be read is not known to
    // have answered.
    if (exitCodeUnread)
        return -1;
    reply = read;
    return reply.value;
}

} // namespace ExeProc
