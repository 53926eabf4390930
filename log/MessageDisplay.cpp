#include "log/MessageDisplay.h"

#include <atomic>

#include <windows.h>

#include "core/StringTable.h"
#include "log/Logger.h"
#include "res/resource.h"
#include "win/LateCall.h"
#include "win/Utf.h"

namespace {

// No entry of the table holds this one: code -106 stays silent.
constexpr unsigned kEntryJavaPropertyMissing = 12;

std::atomic<int> g_openBoxes{0};

// Counts a box as open for its lifetime.
class OpenBox {
public:
    OpenBox() { ++g_openBoxes; }
    ~OpenBox() { --g_openBoxes; }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;
};

} // namespace

unsigned char g_noMessage = 0;

unsigned MessageEntry(MessageCode code)
{
    switch (code) {
    case kMsgUsage:
        return IDS_USAGE;
    case kMsgJavaMissing:
        return IDS_JAVA_MISSING;
    case kMsgJavaPropertyMissing:
        return kEntryJavaPropertyMissing;
    case kMsgNoSpace:
        return IDS_NO_SPACE;
    case kMsgNoMemory:
        return IDS_NO_MEMORY;
    case kMsgPlatformUnsupported:
        return IDS_PLATFORM_UNSUPPORTED;
    case kMsgFileMissing:
        return IDS_FILE_MISSING;
    default:
        return IDS_LAUNCHER_ERROR;
    }
}

std::string LoadStringText(unsigned entry)
{
    // Read through the kernel's resource calls as LoadStringW would find it
    // (the same block, the same choice of language), so that a run that shows
    // nothing never loads the window manager for its texts.
    const HMODULE program = ::GetModuleHandleW(nullptr);
    const HRSRC found = ::FindResourceW(program, MAKEINTRESOURCEW(entry / core::kStringsPerBlock + 1),
                                        MAKEINTRESOURCEW(6)); // RT_STRING
    const HGLOBAL loaded = found != nullptr ? ::LoadResource(program, found) : nullptr;
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    core::StringBlock block;
    if (bytes == nullptr ||
        !core::ReadStringBlock(static_cast<const std::uint8_t*>(bytes), ::SizeofResource(program, found), block))
        return std::string();
    const std::u16string& text = block[entry % core::kStringsPerBlock];
    return win::ToUtf8(std::wstring(text.begin(), text.end()));
}

std::string ShowEntryBox(void* owner, unsigned textEntry, unsigned captionEntry, unsigned style)
{
    std::string text = LoadStringText(textEntry);
    if (g_noMessage == 0)
        win::user32::MessageBoxW(static_cast<HWND>(owner), win::ToWide(text).c_str(),
                                 win::ToWide(LoadStringText(captionEntry)).c_str(), style);
    return text;
}

bool MessageBoxOpen()
{
    return g_openBoxes > 0;
}

void MessageDisplay(int kind, MessageCode code, const std::string& extra)
{
    const std::string text = LoadStringText(MessageEntry(code));
    if (text.empty())
        return;
    const std::string message = text + " " + extra;
    // No owner: the box blocks only this thread, and the dialog runs on.
    if (kind == kDisplayMessageBox && g_noMessage == 0) {
        const OpenBox open;
        win::user32::MessageBoxW(nullptr, win::ToWide(message).c_str(), L"Error", MB_OK);
    }
    Logger::Info("MessageDisplay", message);
}
