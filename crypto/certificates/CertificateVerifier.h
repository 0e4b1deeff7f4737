#pragma once

#include <memory>

namespace klencrypt
{

class Certificate;
class CertificateValidator;

// Checks that a CA certificate signed a certificate. The CA certificate is a
// trusted one the caller passes (a built-in root, or a CA certificate already
// verified against one); it is neither validated nor checked for its type.
// Holds nothing: make one where you verify.
class CertificateVerifier
{
public:
    CertificateVerifier();

    // True when the certificate passes the validator, names the CA
    // certificate as its (signed) signer and its signature over its signable
    // bytes verifies under the CA certificate's key. Every refusal is logged
    // except a signature that does not verify; nothing is thrown.
    bool Verify(const Certificate& certificate, const Certificate& caCertificate,
                const std::shared_ptr<CertificateValidator>& validator) const;
};

}  // namespace klencrypt
