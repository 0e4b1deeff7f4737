#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kltest
{

// A server program a test starts beside itself, in a process group of its
// own, with standard output and error going to a log file. Stop (and the
// destructor) ends it with SIGTERM, and the whole group with SIGKILL when it
// has not exited within the grace time.
class ServerProcess
{
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the program found on PATH (or by its path); false when it could
    // not be started.
    bool Start(const std::vector<std::string>& argv, const std::string& logPath);
    void Stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
    bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

// The full path of a program on PATH or in /usr/sbin or /sbin (servers
// live there, which an unprivileged PATH may lack); empty when none.
std::string FindProgram(const std::string& name);

// A TCP port on 127.0.0.1 that was free a moment ago (for servers that
// cannot report the ephemeral port they were given).
std::uint16_t FindFreeLoopbackPort();

// Waits until something accepts connections on 127.0.0.1:port.
bool WaitForLoopbackPort(std::uint16_t port,
                         std::chrono::milliseconds limit = std::chrono::seconds(60));

// The text of a file; empty when it cannot be read.
std::string ReadTextFile(const std::string& path);
bool WriteTextFile(const std::string& path, const std::string& text);

// The folder of the test support sources (tests/support/http), from the
// environment CTest sets or else from this file's own path.
std::string HttpSupportFolder();

// When the tests run as root, the servers' files must be usable by the
// unprivileged user the servers switch to: the folder gets mode 0777 and
// the files below it 0644.
void OpenFolderToServers(const std::string& folder);
bool RunningAsRoot();

}  // namespace kltest
