#include "tests/support/http/ProxyServers.h"

#include "tests/support/ProcessRunner.h"

namespace kltest
{
namespace
{

// Servers started as root switch to this user.
constexpr const char* kServerUser = "nobody";
constexpr const char* kServerGroup = "nogroup";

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
    if (!m_process.Start({program, "-N", "-f", configurationPath}, folder + "/squid.out"))
    {
        failure = "squid could not be started";
        return false;
    }
    if (!WaitForLoopbackPort(m_port, std::chrono::seconds(20)))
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
