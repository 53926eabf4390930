#include "core/TextEscape.h"

#include "core/WindowsNames.h"

namespace core {

void EscapeText(std::string_view text, EscapeStyle style, EscapeSink& sink)
{
    static const char kHex[] = "0123456789abcdef";
    const bool json = style == EscapeStyle::kJson;
    std::size_t plain = 0; // where the run of bytes passed as they are began
    std::size_t i = 0;
    const auto flush = [&] {
        if (i > plain)
            sink.Put(std::string_view(text.data() + plain, i - plain));
    };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        const char* shown = nullptr;
        char hex[7] = {'\\', 'x', 0, 0, 0, 0, 0};
        if (c == '\n') {
            shown = "\\n";
        } else if (c == '\r') {
            shown = "\\r";
        } else if (c == '\t') {
            shown = "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            if (json) {
                hex[1] = 'u';
                hex[2] = hex[3] = '0';
                hex[4] = kHex[c >> 4];
                hex[5] = kHex[c & 0xf];
            } else {
                hex[2] = kHex[c >> 4];
                hex[3] = kHex[c & 0xf];
            }
            shown = hex;
        } else if (json && c == '"') {
            shown = "\\\"";
        } else if (json && c == '\\') {
            shown = "\\\\";
        } else if (json && c >= 0x80) {
            length = WellFormedLength(std::string_view(text.data() + i, text.size() - i));
            if (length == 0) {
                shown = "\xEF\xBF\xBD"; // U+FFFD for the one byte
                length = 1;
            }
        }
        if (shown == nullptr) {
            i += length;
            continue;
        }
        flush();
        sink.Put(shown);
        i += length;
        plain = i;
    }
    flush();
}

} // namespace core
