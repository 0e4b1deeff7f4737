#include "tests/support/http/ScriptedHttpServer.h"

#include "tests/support/ProcessRunner.h"

#include <sstream>
#include <thread>

namespace kltest
{

ScriptedHttpServer::~ScriptedHttpServer()
{
    Stop();
}

bool ScriptedHttpServer::Start(const std::string& routes, std::string& failure)
{
    const std::string folder = m_folder.Path();
    WriteTextFile(folder + "/routes.json", routes);
    if (!m_process.Start(
            {kltest::PythonProgram(), HttpSupportFolder() + "/scripted_http_server.py", folder},
            folder + "/server.out"))
    {
        failure = "python3 could not be started";
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline)
    {
        const std::string port = ReadTextFile(folder + "/port");
        if (!port.empty())
        {
            m_port = static_cast<std::uint16_t>(std::stoi(port));
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    failure = "the scripted server did not start: " + ReadTextFile(folder + "/server.out");
    return false;
}

void ScriptedHttpServer::Stop()
{
    m_process.Stop();
}

std::string ScriptedHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> ScriptedHttpServer::Requests() const
{
    std::vector<std::string> lines;
    std::istringstream log(ReadTextFile(m_folder.Path() + "/requests.log"));
    std::string line;
    while (std::getline(log, line))
    {
        if (!line.empty())
        {
            lines.push_back(line);
        }
    }
    return lines;
}

}  // namespace kltest
