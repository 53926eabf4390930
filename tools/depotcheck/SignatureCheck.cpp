/*
 * Turns the signature of a depot's program into a finding. A verifier answers for a path with a
 * verdict, Check keeps that verdict by path, and SignatureFinding turns it into a level and a
 * sentence for the report. The verifiers are interchangeable: one asks Windows through
 * WinVerifyTrust, one looks the path up in parsed text, and one only records the path.
 * SignatureCheck holds its verifier and its report by reference, so both must outlive it.
 */
#include "SignatureCheck.h"

#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <cstdio>
#include <iterator>

#include "win/Utf.h"

namespace depotcheck {

namespace {

// "0x800B0109: A certificate chain processed, but terminated in a root
// certificate which is not trusted by the trust provider."
std::string SystemReason(LONG status)
{
    // Eleven characters are needed: "0x", eight digits and the closing null.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    std::string reason = code;
    wchar_t text[512] = {};
    // Some system messages hold placeholders such as %1, and no arguments are passed here, so
    // inserts are ignored. The size is in characters, not bytes. A message that does not fit gives
    // length 0, and the reason is then the bare code.
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                    static_cast<DWORD>(status), 0, text, sizeof text / sizeof text[0], nullptr);
    // System messages end in a line break, which would split the finding's one-line text.
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' '))
        --length;
    if (length > 0)
        reason += ": " + win::ToUtf8(std::wstring_view(text, length));
    return reason;
}

class SystemVerifier : public SignatureVerifier {
public:
    SignatureVerdict Verify(const std::string& path) override
    {
        // The file structure keeps only a pointer into this string, so it has to live until the
        // closing call below.
        const std::wstring wide = win::ToWide(path);
        WINTRUST_FILE_INFO file{};
        file.cbStruct = sizeof file;
        file.pcwszFilePath = wide.c_str();
        WINTRUST_DATA data{};
        data.cbStruct = sizeof data;
        data.dwUIChoice = WTD_UI_NONE;
        // A check asks no server: revocation lists are not fetched.
        data.fdwRevocationChecks = WTD_REVOKE_NONE;
        // Certificates and lists that chain building may want are taken from the local cache only,
        // so a missing intermediate certificate is not downloaded.
        data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
        data.dwUnionChoice = WTD_CHOICE_FILE;
        data.pFile = &file;
        // Verifying this way leaves a state handle in `data`; the closing call needs the same
        // structure to release it.
        data.dwStateAction = WTD_STATEACTION_VERIFY;
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        // INVALID_HANDLE_VALUE as the window tells the provider that no user is there to be asked.
        const LONG status = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
        // The state the verification kept is released whatever it answered.
        data.dwStateAction = WTD_STATEACTION_CLOSE;
        ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

        SignatureVerdict verdict;
        verdict.detail = status == ERROR_SUCCESS ? std::string() : SystemReason(status);
        // The trust codes are negative as LONG values; status and labels are both cast to unsigned
        // long so that they compare as the same type.
        switch (static_cast<unsigned long>(status)) {
        case ERROR_SUCCESS:
            verdict.state = SignatureState::kValid;
            break;
        case static_cast<unsigned long>(TRUST_E_BAD_DIGEST):
            verdict.state = SignatureState::kBadDigest;
            break;
        case static_cast<unsigned long>(TRUST_E_NOSIGNATURE):
        // A file whose format no signature provider knows counts as unsigned too; the detail still
        // tells the two codes apart.
        case static_cast<unsigned long>(TRUST_E_SUBJECT_FORM_UNKNOWN):
            verdict.state = SignatureState::kUnsigned;
            break;
        case static_cast<unsigned long>(CERT_E_UNTRUSTEDROOT):
        case static_cast<unsigned long>(CERT_E_UNTRUSTEDTESTROOT):
        case static_cast<unsigned long>(CERT_E_CHAINING):
        case static_cast<unsigned long>(TRUST_E_EXPLICIT_DISTRUST):
            verdict.state = SignatureState::kUntrusted;
            break;
        case static_cast<unsigned long>(CERT_E_EXPIRED):
            verdict.state = SignatureState::kExpired;
            break;
        // A code without a case of its own ends here, and its number and message reach the report
        // through the detail.
        default:
            verdict.state = SignatureState::kFailed;
            break;
        }
        return verdict;
    }
};

std::string WithDetail(const std::string& detail)
{
    return detail.empty() ? std::string() : " (" + detail + ")";
}

} // namespace

std::unique_ptr<SignatureVerifier> SystemSignatureVerifier()
{
    return std::make_unique<SystemVerifier>();
}

ListedVerifier::ListedVerifier(const std::string& text) : m_verdicts(ParseSignatureVerdicts(text)) {}

SignatureVerdict ListedVerifier::Verify(const std::string& path)
{
    // The path is compared as exact text: another letter case or another kind of slash finds no
    // verdict and ends as not checked.
    const auto found = m_verdicts.find(path);
    if (found != m_verdicts.end())
        return found->second;
    return {SignatureState::kNotChecked, "the verifier gave no verdict for it"};
}

SignatureVerdict ListingVerifier::Verify(const std::string& path)
{
    // Repeated calls would list a path twice; through SignatureCheck each path arrives once, since
    // its verdict is kept there.
    m_paths.push_back(path);
    return {SignatureState::kNotChecked, std::string()};
}

Finding SignatureFinding(const SignatureVerdict& verdict, const std::string& path)
{
    // Each verdict's finding: its level, then its words before the verifier's
    // detail and after it; the path closes the text.
    struct Wording {
        SignatureState state;
        Level level;
        const char* before;
        const char* after;
    };
    // The text is put together as before, detail in parentheses, after, path. A kFailed verdict
    // with detail "x" for a.exe reads "its signature could not be verified (x): a.exe".
    static constexpr Wording kWordings[] = {
        {SignatureState::kValid, Level::kInfo, "signed, and the signature verifies", ": "},
        {SignatureState::kBadDigest, Level::kError,
         "its signature does not match the file: it was changed after signing, or the signature is damaged",
         "; sign it again: "},
        {SignatureState::kUntrusted, Level::kWarning, "signed, but the certificate's chain reaches no trusted root",
         ": Windows shows no verified publisher (a test certificate?): "},
        {SignatureState::kExpired, Level::kWarning,
         "signed with a certificate that has expired, and without a time stamp",
         ": the signature no longer counts; sign it again with --timestamp: "},
        {SignatureState::kUnsigned, Level::kWarning, "its certificate table holds no signature that the verifier reads",
         ": "},
        {SignatureState::kFailed, Level::kWarning, "its signature could not be verified", ": "},
        {SignatureState::kNotChecked, Level::kNotChecked, "its signature was not verified", ": "},
    };
    // The last row is the fallback for a state without a row, so kNotChecked has to stay last: an
    // unknown state must not read as a good signature.
    const Wording* wording = &kWordings[std::size(kWordings) - 1];
    for (const Wording& each : kWordings)
        if (each.state == verdict.state)
            wording = &each;
    Finding finding;
    finding.level = wording->level;
    finding.text = wording->before + WithDetail(verdict.detail) + wording->after + path;
    return finding;
}

void SignatureCheck::Check(const std::string& path, const std::string& file, const std::string& section,
                           const std::string& key)
{
    // The path alone is the key. A program named in two sections is verified once but gets a
    // finding under each of them.
    auto done = m_done.find(path);
    if (done == m_done.end())
        done = m_done.emplace(path, m_verifier.Verify(path)).first;
    const Finding finding = SignatureFinding(done->second, path);
    m_report.Add(finding.level, file, section, key, finding.text);
}

} // namespace depotcheck
