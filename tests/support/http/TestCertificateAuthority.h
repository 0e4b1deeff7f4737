#pragma once

#include <string>

namespace kltest
{

// A certificate authority made with openssl at test time, and a server
// certificate it signed for 127.0.0.1, written into a folder.
struct TestCertificateAuthority
{
    std::string caCertificate;      // PEM
    std::string serverCertificate;  // PEM, subject alternative name IP:127.0.0.1
    std::string serverKey;          // PEM

    // False (with the openssl output in `failure`) when openssl failed.
    bool Create(const std::string& folder, std::string& failure);
};

}  // namespace kltest
