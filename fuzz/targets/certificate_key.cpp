// The certificate that a support chat's server presents.

#include "desktop/pages/support/certificate_key.h"

#include "fuzz/support/target.h"

namespace fenwa::fuzz {
namespace {

void run(std::string_view input) {
  const auto key = desktop::subjectPublicKeyInfo(input);
  Check(!key || (Within(*key, input) && key->starts_with('\x30')),
        "the key is a sequence in the certificate");
}

const bool kRegistered = Register("certificate_key", run);

}  // namespace
}  // namespace fenwa::fuzz
