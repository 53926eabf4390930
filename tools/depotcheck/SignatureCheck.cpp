#include "SignatureCheck.h"

#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <cstdio>

#include "win/Utf.h"

namespace depotcheck {

namespace {

// "0x800B0109: A certificate chain processed, but terminated in a root
// certificate which is not trusted by the trust provider."
std::string SystemReason(LONG status)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    std::string reason = code;
    wchar_t text[512] = {};
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                    static_cast<DWORD>(status), 0, text, sizeof text / sizeof text[0], nullptr);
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
        const std::wstring wide = win::ToWide(path);
        WINTRUST_FILE_INFO file{};
        file.cbStruct = sizeof file;
        file.pcwszFilePath = wide.c_str();
        WINTRUST_DATA data{};
        data.cbStruct = sizeof data;
        data.dwUIChoice = WTD_UI_NONE;
        // A check asks no server: revocation lists are not fetched.
        data.fdwRevocationChecks = WTD_REVOKE_NONE;
        data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
        data.dwUnionChoice = WTD_CHOICE_FILE;
        data.pFile = &file;
        data.dwStateAction = WTD_STATEACTION_VERIFY;
        GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
        const LONG status = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
        // The state the verification kept is released whatever it answered.
        data.dwStateAction = WTD_STATEACTION_CLOSE;
        ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

        SignatureVerdict verdict;
        verdict.detail = status == ERROR_SUCCESS ? std::string() : SystemReason(status);
        switch (static_cast<unsigned long>(status)) {
        case ERROR_SUCCESS:
            verdict.state = SignatureState::kValid;
            break;
        case static_cast<unsigned long>(TRUST_E_BAD_DIGEST):
            verdict.state = SignatureState::kBadDigest;
            break;
        case static_cast<unsigned long>(TRUST_E_NOSIGNATURE):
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
    const auto found = m_verdicts.find(path);
    if (found != m_verdicts.end())
        return found->second;
    return {SignatureState::kNotChecked, "the verifier gave no verdict for it"};
}

SignatureVerdict ListingVerifier::Verify(const std::string& path)
{
    m_paths.push_back(path);
    return {SignatureState::kNotChecked, std::string()};
}

Finding SignatureFinding(const SignatureVerdict& verdict, const std::string& path)
{
    Finding finding;
    const std::string detail = WithDetail(verdict.detail);
    switch (verdict.state) {
    case SignatureState::kValid:
        finding.level = Level::kInfo;
        finding.text = "signed, and the signature verifies" + detail + ": " + path;
        break;
    case SignatureState::kBadDigest:
        finding.level = Level::kError;
        finding.text = "its signature does not match the file: it was changed after signing, or the signature is "
                       "damaged" +
                       detail + "; sign it again: " + path;
        break;
    case SignatureState::kUntrusted:
        finding.level = Level::kWarning;
        finding.text = "signed, but the certificate's chain reaches no trusted root" + detail +
                       ": Windows shows no verified publisher (a test certificate?): " + path;
        break;
    case SignatureState::kExpired:
        finding.level = Level::kWarning;
        finding.text = "signed with a certificate that has expired, and without a time stamp" + detail +
                       ": the signature no longer counts; sign it again with --timestamp: " + path;
        break;
    case SignatureState::kUnsigned:
        finding.level = Level::kWarning;
        finding.text = "its certificate table holds no signature that the verifier reads" + detail + ": " + path;
        break;
    case SignatureState::kFailed:
        finding.level = Level::kWarning;
        finding.text = "its signature could not be verified" + detail + ": " + path;
        break;
    case SignatureState::kNotChecked:
        finding.level = Level::kNotChecked;
        finding.text = "its signature was not verified" + detail + ": " + path;
        break;
    }
    return finding;
}

void SignatureCheck::Check(const std::string& path, const std::string& file, const std::string& section,
                           const std::string& key)
{
    auto done = m_done.find(path);
    if (done == m_done.end())
        done = m_done.emplace(path, m_verifier.Verify(path)).first;
    const Finding finding = SignatureFinding(done->second, path);
    m_report.Add(finding.level, file, section, key, finding.text);
}

} // namespace depotcheck
