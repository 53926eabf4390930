/*
 * Walks the text once and hands the sink alternating pieces: runs of bytes that need no change,
 * passed as views into the input, and the escapes between them. WellFormedLength() lets a whole
 * UTF-8 sequence be stepped over at once.
 */
#include "core/TextEscape.h"

#include "core/WindowsNames.h"

namespace core {

void EscapeText(std::string_view text, EscapeStyle style, EscapeSink& sink)
{
    const bool json = style == EscapeStyle::kJson;
    const bool name = style == EscapeStyle::kName;
    const char* const digits = name ? "0123456789ABCDEF" : "0123456789abcdef";
    std::size_t plain = 0; // where the run of bytes passed as they are began
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The UTF-8 sequence that starts here: 0 when it is not well-formed.
        const std::size_t sequence =
            c < 0x80 ? 1 : WellFormedLength(std::string_view(text.data() + i, text.size() - i));
        const bool control = c < 0x20 || c == 0x7f;
        char hex[7] = {'\\', json ? 'u' : 'x', 0, 0, 0, 0, 0};
        char* const hexDigits = json ? hex + 4 : hex + 2;
        if (json) {
            hex[2] = '0';
            hex[3] = '0';
        }
        const char* shown = nullptr;
        // In kName this also catches line feed, carriage return and tab, so the short forms below
        // serve only the other two styles.
        if (name ? control || sequence == 0 : control && c != '\n' && c != '\r' && c != '\t') {
            hexDigits[0] = digits[c >> 4];
            hexDigits[1] = digits[c & 0xf];
            shown = hex;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            shown = c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else if (json && (c == '"' || c == '\\')) {
            shown = c == '"' ? "\\\"" : "\\\\";
        } else if (json && sequence == 0) {
            shown = "\xEF\xBF\xBD"; // U+FFFD for the one byte
        }
        if (shown == nullptr) {
            i += sequence == 0 ? 1 : sequence;
            continue;
        }
        if (i > plain)
            sink.Put(std::string_view(text.data() + plain, i - plain));
        sink.Put(shown);
        // An escape replaces exactly one byte, so the next plain run starts right after it.
        plain = ++i;
    }
    if (i > plain)
        sink.Put(std::string_view(text.data() + plain, i - plain));
}

} // namespace core
