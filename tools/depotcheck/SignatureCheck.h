// The Authenticode signatures of a depot's programs: setup.exe, the runtime
// packages and the launcher. A signature that no longer matches its file is
// an error; one that is sound but not trusted here (a test certificate, an
// expired certificate without a time stamp) is a warning.
//
// Who decides is replaceable: on Windows the system's own verification
// (WinVerifyTrust); from Linux the wrapper verifies with osslsigncode and
// hands the verdicts over in a file (--signatures), so that Wine's partial
// verification never decides.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Report.h"
#include "SignatureVerdicts.h"

namespace depotcheck {

class SignatureVerifier {
public:
    virtual ~SignatureVerifier() = default;
    virtual SignatureVerdict Verify(const std::string& path) = 0;
};

// The system's verification, without revocation checks (no network).
std::unique_ptr<SignatureVerifier> SystemSignatureVerifier();

// Verdicts that an outside verifier wrote (ParseSignatureVerdicts). A file
// without a line is not checked.
class ListedVerifier : public SignatureVerifier {
public:
    explicit ListedVerifier(const std::string& text);
    SignatureVerdict Verify(const std::string& path) override;

private:
    std::map<std::string, SignatureVerdict> m_verdicts;
};

// Asks nothing: remembers each file it was asked about, for --list-signed.
class ListingVerifier : public SignatureVerifier {
public:
    SignatureVerdict Verify(const std::string& path) override;
    const std::vector<std::string>& Paths() const { return m_paths; }

private:
    std::vector<std::string> m_paths;
};

// Verifies each signed program once, and reports what its verdict means.
class SignatureCheck {
public:
    SignatureCheck(SignatureVerifier& verifier, Report& report) : m_verifier(verifier), m_report(report) {}

    // `path` carries a signature (its certificate table is not empty); the
    // finding goes under `file`, `section` and `key`.
    void Check(const std::string& path, const std::string& file, const std::string& section, const std::string& key);

private:
    SignatureVerifier& m_verifier;
    Report& m_report;
    std::map<std::string, SignatureVerdict> m_done;
};

// The finding for a verdict: its level and its text, naming `path`.
Finding SignatureFinding(const SignatureVerdict& verdict, const std::string& path);

} // namespace depotcheck
