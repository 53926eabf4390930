// A signature's verdict, and the file of verdicts an outside verifier hands
// the check: plain text in, plain values out.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace depotcheck {

enum class SignatureState {
    kValid,      // the digest matches and the chain reaches a trusted root
    kBadDigest,  // the file changed after signing, or its signature is damaged
    kUntrusted,  // intact, but the chain reaches no root trusted here
    kExpired,    // intact, but the certificate expired and no time stamp vouches for it
    kUnsigned,   // no signature after all
    kFailed,     // the verifier said no for another reason
    kNotChecked, // no verifier could answer here
};

struct SignatureVerdict {
    SignatureState state = SignatureState::kNotChecked;
    std::string detail; // the verifier's own words: the signer, or why not
};

// The verdicts of a file that an outside verifier wrote, one line per
// program: "<state>\t<detail>\t<path>", the state one of "valid",
// "bad-digest", "untrusted", "expired", "unsigned", "failed", "not-checked";
// the path as the check names it (--list-signed), the last field, so a tab in
// it is its own. A line of another form is left out. By path.
std::map<std::string, SignatureVerdict> ParseSignatureVerdicts(std::string_view text);

} // namespace depotcheck
