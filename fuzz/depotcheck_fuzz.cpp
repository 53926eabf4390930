// The depot check's text of untrusted bytes. A text in JSON: always one
// well-formed JSON string of valid UTF-8, and the text itself when it needs
// no escape. A text on a line, or a name in a message: no control character
// left to break the line, and a name always valid UTF-8. The signature
// verdicts handed over from Linux (their details quote a signer's name from a
// depot's file): every verdict read is a line of the input, its detail without
// a tab or a line end. (A program file's headers are the package reader's:
// the package target reads them.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "Report.h"
#include "SignatureVerdicts.h"
#include "core/TextEscape.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

// A plain reading of UTF-8 (RFC 3629), apart from the one under test: the
// code point at text[at], advancing at; -1 for a byte that starts none.
long DecodeOne(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t extra = 0;
    if (lead < 0x80)
        extra = 0;
    else if ((lead & 0xe0) == 0xc0)
        extra = 1;
    else if ((lead & 0xf0) == 0xe0)
        extra = 2;
    else if ((lead & 0xf8) == 0xf0)
        extra = 3;
    else
        return -1;
    if (text.size() - at <= extra)
        return -1;
    long code = extra == 0 ? lead : lead & (0x3f >> extra);
    for (std::size_t i = 1; i <= extra; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80)
            return -1;
        code = (code << 6) | (byte(at + i) & 0x3f);
    }
    static const long kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[extra] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return -1;
    at += 1 + extra;
    return code;
}

bool ValidUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();)
        if (DecodeOne(text, at) < 0)
            return false;
    return true;
}

// A JSON string literal: quotes around, no raw control character or lone
// quote inside, only the escapes JSON knows.
bool WellFormedJsonString(std::string_view json)
{
    if (json.size() < 2 || json.front() != '"' || json.back() != '"' || !ValidUtf8(json))
        return false;
    for (std::size_t i = 1; i + 1 < json.size(); ++i) {
        const auto c = static_cast<unsigned char>(json[i]);
        if (c < 0x20 || c == '"')
            return false;
        if (c != '\\')
            continue;
        if (++i + 1 >= json.size())
            return false;
        if (json[i] == 'u') {
            if (i + 5 >= json.size() ||
                json.substr(i + 1, 4).find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
                return false;
            i += 4;
        } else if (std::strchr("\"\\/bfnrt", json[i]) == nullptr) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::string json = depotcheck::JsonString(bytes);
    Check(WellFormedJsonString(json));
    if (ValidUtf8(bytes) && bytes.find_first_of(std::string_view("\"\\\x7f", 3)) == std::string_view::npos) {
        bool controls = false;
        for (const char c : bytes)
            controls = controls || static_cast<unsigned char>(c) < 0x20;
        Check(controls || json == "\"" + std::string(bytes) + "\"");
    }
    const auto noControl = [](const std::string& text) {
        for (const char c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                return false;
        return true;
    };
    Check(noControl(core::EscapedText(bytes, core::EscapeStyle::kLine)));
    const std::string name = core::EscapedText(bytes, core::EscapeStyle::kName);
    Check(noControl(name) && ValidUtf8(name));

    for (const auto& [path, verdict] : depotcheck::ParseSignatureVerdicts(bytes)) {
        Check(bytes.find("\t" + verdict.detail + "\t" + path) != std::string_view::npos);
        Check(verdict.detail.find_first_of("\t\n") == std::string::npos && path.find('\n') == std::string::npos);
    }
    return 0;
}
