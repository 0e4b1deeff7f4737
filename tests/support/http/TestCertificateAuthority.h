#pragma once

#include <string>

namespace kltest
{

// A certificate authority made with openssl at test time, and a server
// certificate it signed for 127.0.0.1, written into a folder. The keys are
// P-256 ones: the loopback servers' key kind is the tests' to choose, and
// openssl makes two RSA keys in half a second of a core, two of these in
// a hundredth. One authority serves the whole process: it is made at the
// first Create and copied into every folder asked for.
struct TestCertificateAuthority
{
    std::string caCertificate;      // PEM
    std::string serverCertificate;  // PEM, subject alternative name IP:127.0.0.1
    std::string serverKey;          // PEM

    // False (with the openssl output in `failure`) when openssl failed.
    // Thread-safe.
    bool Create(const std::string& folder, std::string& failure);
};

}  // namespace kltest
