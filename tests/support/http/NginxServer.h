#pragma once

#include <cstdint>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/http/ServerProcess.h"
#include "tests/support/http/TestCertificateAuthority.h"

namespace kltest
{

// nginx on 127.0.0.1 with a configuration of its own in a temporary folder:
// plain HTTP and HTTPS (a certificate from a test CA made at start) on two
// ports, serving the files under Root() (".jpg" and ".png" as images), plus:
//   /redirect/N   302 to /redirect/N-1 with "X-Hop: N"; /redirect/0 is 200 "arrived"
//   /nocontent    204
//   /missing      404 with a body
//   /to-plain     302 to the plain HTTP port's /redirect/0
class NginxServer
{
public:
    NginxServer() = default;
    ~NginxServer();

    // False with a reason when nginx or openssl is missing or failed.
    bool Start(std::string& failure);
    void Stop();

    std::uint16_t Port() const { return m_port; }
    std::uint16_t TlsPort() const { return m_tlsPort; }
    std::string Url(const std::string& path) const;
    std::string TlsUrl(const std::string& path) const;
    // Files put here are served by path.
    std::string Root() const { return m_folder.Path() + "/www"; }
    const std::string& CaCertificate() const { return m_certificates.caCertificate; }
    // One line per request answered so far (both ports).
    std::string AccessLog() const { return ReadTextFile(m_folder.Path() + "/access.log"); }

    // Further location blocks of both servers (nginx syntax), set before
    // Start.
    std::string extraLocations;

private:
    TempDir m_folder;
    TestCertificateAuthority m_certificates;
    ServerProcess m_process;
    std::uint16_t m_port = 0;
    std::uint16_t m_tlsPort = 0;
};

}  // namespace kltest
