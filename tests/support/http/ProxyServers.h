#pragma once

#include <cstdint>
#include <string>

#include "tests/support/TempDir.h"
#include "tests/support/http/ServerProcess.h"

namespace kltest
{

// Who may use a test proxy.
struct ProxyRules
{
    // With a user, Basic authentication is required (407 without it).
    std::string user;
    std::string password;
    // A destination port the proxy refuses with 403, whoever asks (0: none).
    std::uint16_t deniedPort = 0;
    // squid only: every request goes to this port of 127.0.0.1, whatever
    // host and port its address names, so that the address's own port may
    // refuse direct connections (0: requests go where they name).
    std::uint16_t originPort = 0;
};

// squid on 127.0.0.1 with a configuration of its own in a temporary folder:
// forwarding and CONNECT to any port, Basic authentication through
// basic_ncsa_auth and an htpasswd file, and a deny rule. It never asks a
// name server other than 127.0.0.1 and caches nothing.
class SquidProxy
{
public:
    ~SquidProxy();
    bool Start(const ProxyRules& rules, std::string& failure);
    void Stop();
    std::uint16_t Port() const { return m_port; }
    std::string AccessLog() const { return ReadTextFile(m_folder.Path() + "/access.log"); }

private:
    TempDir m_folder;
    ServerProcess m_process;
    std::string m_serviceName;
    std::uint16_t m_port = 0;
};

// tinyproxy on 127.0.0.1 with a configuration of its own; with a user in
// the rules it requires Basic authentication (its deny rule is not used).
class TinyProxy
{
public:
    ~TinyProxy();
    bool Start(const ProxyRules& rules, std::string& failure);
    void Stop();
    std::uint16_t Port() const { return m_port; }

private:
    TempDir m_folder;
    ServerProcess m_process;
    std::uint16_t m_port = 0;
};

}  // namespace kltest
