#include "tests/support/http/NginxServer.h"

#include <sys/stat.h>

namespace kltest
{

NginxServer::~NginxServer()
{
    Stop();
}

bool NginxServer::Start(std::string& failure)
{
    const std::string program = FindProgram("nginx");
    if (program.empty())
    {
        failure = "nginx is not installed (scripts/setup.sh installs it)";
        return false;
    }
    const std::string folder = m_folder.Path();
    if (!m_certificates.Create(folder, failure))
    {
        return false;
    }
    mkdir(Root().c_str(), 0755);
    m_port = FindFreeLoopbackPort();
    m_tlsPort = FindFreeLoopbackPort();
    while (m_tlsPort == m_port)
    {
        m_tlsPort = FindFreeLoopbackPort();
    }
    std::string redirects;
    for (int hop = 1; hop <= 8; ++hop)
    {
        redirects += "        location = /redirect/" + std::to_string(hop) + " {\n" +
                     "            add_header X-Hop " + std::to_string(hop) + " always;\n" +
                     "            return 302 /redirect/" + std::to_string(hop - 1) + ";\n" +
                     "        }\n";
    }
    const std::string locations =
        redirects +
        "        location = /redirect/0 { default_type text/plain; return 200 \"arrived\"; }\n"
        "        location = /nocontent { return 204; }\n"
        "        location = /missing { default_type text/plain; return 404 \"not here\"; }\n"
        "        location = /to-plain { return 302 http://127.0.0.1:" +
        std::to_string(m_port) + "/redirect/0; }\n" + extraLocations;
    // One process (no master), so that it runs as the user who started it
    // and stops with that one process; every path it writes lies in the
    // folder.
    const std::string configuration =
        "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        "pid " +
        folder + "/nginx.pid;\nerror_log " + folder +
        "/error.log warn;\n"
        "events { worker_connections 512; }\n"
        "http {\n"
        "    access_log " +
        folder +
        "/access.log;\n"
        "    client_body_temp_path " +
        folder +
        "/client_body;\n"
        "    proxy_temp_path " +
        folder +
        "/proxy;\n"
        "    fastcgi_temp_path " +
        folder +
        "/fastcgi;\n"
        "    uwsgi_temp_path " +
        folder +
        "/uwsgi;\n"
        "    scgi_temp_path " +
        folder +
        "/scgi;\n"
        "    default_type application/octet-stream;\n"
        "    types { text/plain txt; text/html html; image/jpeg jpg jpeg; image/png png; }\n"
        "    keepalive_requests 10000;\n"
        "    server {\n"
        "        listen 127.0.0.1:" +
        std::to_string(m_port) +
        ";\n"
        "        root " +
        Root() + ";\n" + locations +
        "    }\n"
        "    server {\n"
        "        listen 127.0.0.1:" +
        std::to_string(m_tlsPort) +
        " ssl;\n"
        "        ssl_certificate " +
        m_certificates.serverCertificate +
        ";\n"
        "        ssl_certificate_key " +
        m_certificates.serverKey +
        ";\n"
        "        root " +
        Root() + ";\n" + locations +
        "    }\n"
        "}\n";
    const std::string configurationPath = folder + "/nginx.conf";
    WriteTextFile(configurationPath, configuration);
    if (!m_process.Start(
            {program, "-p", folder, "-c", configurationPath, "-e", folder + "/error.log"},
            folder + "/nginx.out"))
    {
        failure = "nginx could not be started";
        return false;
    }
    if (!WaitForLoopbackPort(m_port) || !WaitForLoopbackPort(m_tlsPort))
    {
        failure = "nginx did not listen: " + ReadTextFile(folder + "/error.log") +
                  ReadTextFile(folder + "/nginx.out");
        return false;
    }
    return true;
}

void NginxServer::Stop()
{
    m_process.Stop();
}

std::string NginxServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string NginxServer::TlsUrl(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(m_tlsPort) + path;
}

}  // namespace kltest
