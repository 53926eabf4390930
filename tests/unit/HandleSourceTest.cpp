// The package file through a Windows handle: a read that comes back short goes
// on where it stopped, and one that reaches the end fails. A message-mode pipe
// hands out one message a read, which makes the short reads certain.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "HandleSource.h"
#include "win/Handle.h"

namespace {

struct MessagePipe {
    win::Handle reader;
    win::Handle writer;

    MessagePipe()
    {
        const std::wstring name = L"\\\\.\\pipe\\handle-source-" + std::to_wstring(::GetCurrentProcessId());
        reader = win::Handle(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                                                PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0,
                                                nullptr));
        writer = win::Handle(
            ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }

    void Send(const std::string& message)
    {
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(writer.Get(), message.data(), static_cast<DWORD>(message.size()), &written, nullptr));
        ASSERT_EQ(written, message.size());
    }
};

TEST(HandleSource, ShortReadsAreReadOnAndAnEndFails)
{
    MessagePipe pipe;
    ASSERT_TRUE(pipe.reader.IsValid() && pipe.writer.IsValid());
    pipe.Send("pack");
    pipe.Send("age");
    runtimepack::HandleSource source(pipe.reader.Get());
    unsigned char bytes[7] = {};
    ASSERT_TRUE(source.ReadAt(0, bytes, sizeof bytes));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), sizeof bytes), "package");

    // Two bytes, then the writer is gone: the third byte is never there.
    pipe.Send("ab");
    pipe.writer = win::Handle();
    EXPECT_FALSE(source.ReadAt(0, bytes, 3));
}

} // namespace
