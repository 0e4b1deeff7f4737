#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/http/ServerProcess.h"

namespace kltest
{

// python's http.server on 127.0.0.1 and an ephemeral port, answering from a
// script (scripted_http_server.py says how routes and answers are written)
// and recording every request.
class ScriptedHttpServer
{
public:
    ~ScriptedHttpServer();
    // `routes` is the JSON object of the script.
    bool Start(const std::string& routes, std::string& failure);
    void Stop();

    std::uint16_t Port() const { return m_port; }
    std::string Url(const std::string& path) const;
    // One JSON record per request received so far, in arrival order.
    std::vector<std::string> Requests() const;

private:
    TempDir m_folder;
    ServerProcess m_process;
    std::uint16_t m_port = 0;
};

}  // namespace kltest
