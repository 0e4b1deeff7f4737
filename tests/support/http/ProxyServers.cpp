#include "tests/support/http/ProxyServers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/ProcessRunner.h"

namespace kltest
{
namespace
{

// Servers started as root switch to this user.
constexpr const char* kServerUser = "nobody";
constexpr const char* kServerGroup = "nogroup";

// squid names its shared memory segments after its service name, "squid"
// unless told otherwise: two test proxies at once (ctest runs shards side by
// side) would meet on one segment and the later one would die with "File
// exists". Each proxy gets a name of its own (letters and digits only).
std::string UniqueSquidServiceName()
{
    static std::atomic<unsigned> counter{0};
    return "kltest" + std::to_string(getpid()) + "x" + std::to_string(++counter);
}

// The segments squid leaves behind when it is killed rather than stopped.
void RemoveSquidSegments(const std::string& serviceName)
{
    for (const char* segment : {"cf__metadata", "cf__queues", "cf__readers"})
    {
        shm_unlink(("/" + serviceName + "-" + segment + ".shm").c_str());
    }
}

}  // namespace

SquidProxy::~SquidProxy()
{
    Stop();
}

bool SquidProxy::Start(const ProxyRules& rules, std::string& failure)
{
    const std::string program = FindProgram("squid");
    const std::string authenticator = "/usr/lib/squid/basic_ncsa_auth";
    if (program.empty())
    {
        failure = "squid is not installed (scripts/setup.sh installs it)";
        return false;
    }
    const std::string folder = m_folder.Path();
    std::string access;
    if (!rules.user.empty())
    {
        const ProcessResult created = RunProcess(
            {"htpasswd", "-b", "-c", "-m", folder + "/htpasswd", rules.user, rules.password},
            ErrorOutput::Capture);
        if (created.exitStatus != 0)
        {
            failure = "htpasswd failed: " + created.output;
            return false;
        }
        access += "auth_param basic program " + authenticator + " " + folder +
                  "/htpasswd\n"
                  "auth_param basic children 2 startup=1 idle=1\n"
                  "auth_param basic realm kltest-squid\n"
                  "acl authenticated proxy_auth REQUIRED\n";
    }
    if (rules.deniedPort != 0)
    {
        access += "acl denied_port port " + std::to_string(rules.deniedPort) + "\n" +
                  "http_access deny denied_port\n";
    }
    access += rules.user.empty() ? "http_access allow all\n"
                                 : "http_access allow authenticated\nhttp_access deny all\n";
    if (rules.originPort != 0)
    {
        access += "cache_peer 127.0.0.1 parent " + std::to_string(rules.originPort) +
                  " 0 no-query originserver name=origin\n"
                  "cache_peer_access origin allow all\n"
                  "never_direct allow all\n";
    }
    m_port = FindFreeLoopbackPort();
    const std::string configuration =
        "http_port 127.0.0.1:" + std::to_string(m_port) + "\n" +
        (RunningAsRoot() ? std::string("cache_effective_user ") + kServerUser + "\n" +
                               "cache_effective_group " + kServerGroup + "\n"
                         : std::string()) +
        "visible_hostname kltest-squid\n"
        "pid_filename " +
        folder +
        "/squid.pid\n"
        "cache_log " +
        folder +
        "/cache.log\n"
        "access_log stdio:" +
        folder +
        "/access.log\n"
        "cache_store_log none\n"
        "coredump_dir " +
        folder +
        "\n"
        "cache deny all\n"
        "cache_mem 8 MB\n"
        "shutdown_lifetime 0 seconds\n"
        "pinger_enable off\n"
        "dns_nameservers 127.0.0.1\n"
        "forwarded_for delete\n" +
        access;
    const std::string configurationPath = folder + "/squid.conf";
    WriteTextFile(configurationPath, configuration);
    OpenFolderToServers(folder);
    m_serviceName = UniqueSquidServiceName();
    if (!m_process.Start({program, "-N", "-n", m_serviceName, "-f", configurationPath},
                         folder + "/squid.out"))
    {
        failure = "squid could not be started";
        return false;
    }
    // The port was only free a moment ago: something else may have taken it
    // since, so the proxy counts as listening once its own log says so.
    const std::string listening = "Accepting HTTP Socket connections at conn";
    const std::string local = "local=127.0.0.1:" + std::to_string(m_port) + " ";
    const auto saysItListens = [&]
    {
        const std::string log = ReadTextFile(folder + "/cache.log");
        const auto at = log.find(listening);
        return at != std::string::npos && log.find(local, at) != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!saysItListens() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!saysItListens() || !WaitForLoopbackPort(m_port, std::chrono::seconds(5)))
    {
        failure = "squid did not listen: " + ReadTextFile(folder + "/squid.out") +
                  ReadTextFile(folder + "/cache.log");
        return false;
    }
    return true;
}

void SquidProxy::Stop()
{
    m_process.Stop();
    if (!m_serviceName.empty())
    {
        RemoveSquidSegments(m_serviceName);
        m_serviceName.clear();
    }
}

TinyProxy::~TinyProxy()
{
    Stop();
}

bool TinyProxy::Start(const ProxyRules& rules, std::string& failure)
{
    const std::string program = FindProgram("tinyproxy");
    if (program.empty())
    {
        failure = "tinyproxy is not installed (scripts/setup.sh installs it)";
        return false;
    }
    const std::string folder = m_folder.Path();
    m_port = FindFreeLoopbackPort();
    const std::string configuration =
        "Port " + std::to_string(m_port) + "\n" +
        "Listen 127.0.0.1\n"
        "Timeout 60\n"
        "LogFile \"" +
        folder +
        "/tinyproxy.log\"\n"
        "LogLevel Info\n"
        "PidFile \"" +
        folder +
        "/tinyproxy.pid\"\n"
        "MaxClients 50\n"
        "DisableViaHeader Yes\n" +
        (RunningAsRoot() ? std::string("User ") + kServerUser + "\nGroup " + kServerGroup + "\n"
                         : std::string()) +
        (rules.user.empty() ? std::string()
                            : "BasicAuth " + rules.user + " " + rules.password + "\n");
    const std::string configurationPath = folder + "/tinyproxy.conf";
    WriteTextFile(configurationPath, configuration);
    OpenFolderToServers(folder);
    if (!m_process.Start({program, "-d", "-c", configurationPath}, folder + "/tinyproxy.out"))
    {
        failure = "tinyproxy could not be started";
        return false;
    }
    if (!WaitForLoopbackPort(m_port))
    {
        failure = "tinyproxy did not listen: " + ReadTextFile(folder + "/tinyproxy.out") +
                  ReadTextFile(folder + "/tinyproxy.log");
        return false;
    }
    return true;
}

void TinyProxy::Stop()
{
    m_process.Stop();
}

}  // namespace kltest
