// Message texts from the string table, the box and the record.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RunState.h"
#include "TestSupport.h"
#include "log/MessageDisplay.h"

using namespace testing_support;

namespace {

using Lines = std::vector<std::string>;

// Checks the path of a message from its code to a string table entry, and from there to a message
// box and a log record. The first tests call the lookup functions directly; the fixture runs the
// whole MessageDisplay call on a second thread, because an open box blocks its caller, while the
// test thread finds the box, reads it and closes it. The log is then read back and compared with
// the text. The log path and the setting that suppresses boxes are shared by the process, so the
// fixture resets them around each test.
const std::string kUsage = "Following argument can be used: \n -console\t\tprint all standard output into log file. \n"
                           " -log <filename>\tUse giving log file instead. \n";

TEST(MessageDisplay, StringTableHoldsTheTextsOfTheRun)
{
    // The position in the array is the entry number, so the order matters. Entries 0 and 12 are
    // expected to load as empty text.
    const char* texts[] = {
        "",
        "Vorn Halvek",
        "This argument does not exist.",
        "Given Java does not exist or imcomplete.",
        "The #2 cannot be invoked while the #1 is running.",
        "This application does not support your platform.",
        "This file is missing: ",
        "Bootstrap failed to locate its data file.",
        "Launcher exist with an genetic error. Please check its log file for details.",
        kUsage.c_str(),
        "System does not have enough space.",
        "System does not have enough memory.",
        "", // there is no entry 12
    };
    for (unsigned entry = 0; entry < std::size(texts); ++entry)
        EXPECT_EQ(LoadStringText(entry), texts[entry]) << "entry " << entry;
}

TEST(MessageDisplay, CodesSelectTheirEntries)
{
    // The entries are positions in the table of the test above: kMsgNoSpace gives 10, "System does
    // not have enough space." Codes without an entry of their own, 0 and positive ones included,
    // fall back to 8, the general launcher error.
    const struct {
        MessageCode code;
        unsigned entry;
    } cases[] = {
        {kMsgUsage, 9},
        {kMsgJavaMissing, 3},
        {kMsgJavaPropertyMissing, 12},
        {kMsgNoSpace, 10},
        {kMsgNoMemory, 11},
        {kMsgPlatformUnsupported, 5},
        {kMsgFileMissing, 6},
        {-5, 8},
        {0, 8},
        {100, 8},
        {-107, 8},
        {-1001, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageEntry(c.code), c.entry) << c.code;
}

// An "Error" box of this process, seen while a call runs on another thread.
struct BoxSeen {
    bool shown = false;
    std::string text;
    // Whether the log already held a record while the box was still open; this is how the order of
    // box and record is seen.
    bool recordWhileOpen = false;
};

struct FindBox {
    HWND box = nullptr;
};

// Called for each top-level window until it returns FALSE. The process id is compared because
// another program may have a box with the same "Error" caption.
BOOL CALLBACK FindErrorBox(HWND window, LPARAM param)
{
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    char caption[64] = {};
    ::GetWindowTextA(window, caption, sizeof caption);
    if (pid == ::GetCurrentProcessId() && std::string(caption) == "Error" && ::IsWindowVisible(window)) {
        reinterpret_cast<FindBox*>(param)->box = window;
        return FALSE;
    }
    return TRUE;
}

// Gathers the message text from the box's Static children; the class check leaves out the caption
// of the OK button.
BOOL CALLBACK CollectStaticText(HWND child, LPARAM param)
{
    char cls[32] = {};
    ::GetClassNameA(child, cls, sizeof cls);
    char text[1024] = {};
    ::GetWindowTextA(child, text, sizeof text);
    if (std::string(cls) == "Static" && text[0] != '\0')
        *reinterpret_cast<std::string*>(param) += text;
    return TRUE;
}

class MessageDisplayRun : public ::testing::Test {
protected:
    void SetUp() override { ResetRunState(m_log); }
    void TearDown() override { ResetRunState(); }

    // The log may not exist when nothing was written, and that counts as no records.
    Lines Records() const { return Exists(m_log) ? RecordLines(ReadLogRecords(m_log)) : Lines{}; }

    // Runs MessageDisplay on a thread of its own; a box that appears is read and
    // then closed with its OK button. A call that shows no box simply returns.
    BoxSeen Display(int kind, MessageCode code, const std::string& extra)
    {
        BoxSeen seen;
        // Written by the calling thread and polled by this one, hence atomic.
        std::atomic<bool> done{false};
        std::thread caller([&] {
            MessageDisplay(kind, code, extra);
            done = true;
        });
        // At most 3000 rounds with a 20 ms sleep, so about a minute of looking; a call that shows
        // no box ends the loop sooner through done.
        for (int i = 0; i < 3000 && !done; ++i) {
            FindBox found;
            ::EnumWindows(FindErrorBox, reinterpret_cast<LPARAM>(&found));
            if (found.box != nullptr) {
                seen.shown = true;
                ::EnumChildWindows(found.box, CollectStaticText, reinterpret_cast<LPARAM>(&seen.text));
                // Must be read before the OK click is posted: once the box closes, the call goes
                // on and writes its record.
                seen.recordWhileOpen = !Records().empty();
                ::PostMessageA(found.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
                break;
            }
            ::Sleep(20);
        }
        // The lambda refers to locals of this function, so the thread has to end before they do.
        // The join also means that the record is complete when the caller reads the log.
        caller.join();
        return seen;
    }

    TempDir m_dir;
    // Built from m_dir, so it must stay declared after it.
    const std::string m_log = m_dir / "run.log";
};

TEST_F(MessageDisplayRun, ShowsTheBoxThenLogsTheSameText)
{
    const BoxSeen seen = Display(kDisplayMessageBox, kMsgJavaMissing, "");
    EXPECT_TRUE(seen.shown);
    // Wine's box may wrap or trim the text it draws; the record holds it exactly.
    EXPECT_EQ(seen.text.rfind("Given Java does not exist or imcomplete.", 0), 0u) << seen.text;
    EXPECT_FALSE(seen.recordWhileOpen);
    // The record is the text, a blank and the extra text; with an empty extra the blank is left at
    // the end.
    EXPECT_EQ(Records(), Lines{"INFO: MessageDisplay=Given Java does not exist or imcomplete. "});
}

TEST_F(MessageDisplayRun, FileMissingPutsTwoBlanksBeforeThePath)
{
    const BoxSeen seen = Display(kDisplayMessageBox, kMsgFileMissing, "C:\\depot\\jre.exe");
    EXPECT_TRUE(seen.shown);
    // One blank is the end of the table's own text, the other the separator before the extra text.
    EXPECT_EQ(Records(), Lines{"INFO: MessageDisplay=This file is missing:  C:\\depot\\jre.exe"});
}

TEST_F(MessageDisplayRun, OtherKindsOnlyLog)
{
    const struct {
        int kind;
        MessageCode code;
        std::string record;
    } cases[] = {
        {0, kMsgJavaMissing, "INFO: MessageDisplay=Given Java does not exist or imcomplete. "},
        {101, -5, "INFO: MessageDisplay=Launcher exist with an genetic error. Please check its log file for details. "},
        {-100, kMsgNoSpace, "INFO: MessageDisplay=System does not have enough space. "},
        {1, kMsgUsage, "INFO: MessageDisplay=" + kUsage + " "},
    };
    // The log is deleted before each case, so that exactly one record is expected and not those of
    // earlier cases as well.
    for (const auto& c : cases) {
        ::DeleteFileA(m_log.c_str());
        EXPECT_FALSE(Display(c.kind, c.code, "").shown) << c.kind;
        EXPECT_EQ(Records(), Lines{c.record});
    }
}

TEST_F(MessageDisplayRun, CodeWithoutTextShowsAndLogsNothing)
{
    // This code leads to entry 12, which has no text; the extra text alone is not enough for a box
    // or a record.
    EXPECT_FALSE(Display(kDisplayMessageBox, kMsgJavaPropertyMissing, "extra").shown);
    EXPECT_EQ(Records(), Lines{});
}

TEST_F(MessageDisplayRun, NoMessageHoldsThroughALaterParse)
{
    // The first parse sees the option; the copy engine's later parse no longer does.
    DataControl first("-quiet -nomessage -applogloc \"" + m_log + "\"");
    DataControl second("-quiet");
    const BoxSeen seen = Display(kDisplayMessageBox, kMsgJavaMissing, "");
    EXPECT_FALSE(seen.shown);
    // The parses log their own records; ours is the last.
    const Lines records = Records();
    // back() on an empty vector is undefined, so the test has to stop here if there are no
    // records.
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back(), "INFO: MessageDisplay=Given Java does not exist or imcomplete. ");
}

} // namespace
