#pragma once

// Shared pieces of the connector and accept-server tests: an owner that
// records notifications and reads commands, a blocking loopback socket for
// sending raw bytes, and a log file to look into.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>

extern char** environ;

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/io/CProcessConnector.h"
#include "core/logging/CLogging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/TempDir.h"

namespace kltest
{

using namespace std::chrono_literals;

// The owner of connectors in a test: records every notification and, on
// DataAvailable, reads all waiting commands (unless told not to).
class ConnectorOwner : public std::enable_shared_from_this<ConnectorOwner>
{
public:
    using Reason = klhelper::CProcessConnector::EventFuncError;

    struct Event
    {
        const klhelper::CProcessConnector* connector;
        Reason reason;
        std::size_t commandsRead;
    };

    explicit ConnectorOwner(bool readOnData = true) : m_readOnData(readOnData) {}

    klhelper::CProcessConnector::EventFunction Function()
    {
        std::weak_ptr<ConnectorOwner> weak = shared_from_this();
        return [weak](std::weak_ptr<klhelper::CProcessConnector> connector, Reason reason)
        {
            if (const auto owner = weak.lock())
            {
                owner->OnEvent(connector, reason);
            }
        };
    }

    // Called after a command was read on DataAvailable (echo servers).
    std::function<void(klhelper::CProcessConnector&, const klhelper::BCommand&)> onCommand;

    std::vector<Event> Events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<Reason> Reasons() const
    {
        std::vector<Reason> reasons;
        for (const Event& event : Events())
        {
            reasons.push_back(event.reason);
        }
        return reasons;
    }
    std::size_t CountOf(Reason reason) const
    {
        std::size_t count = 0;
        for (const Event& event : Events())
        {
            count += event.reason == reason ? 1 : 0;
        }
        return count;
    }
    std::vector<std::shared_ptr<klhelper::BCommand>> Commands() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }
    std::size_t CommandCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands.size();
    }
    bool WaitForReason(Reason reason, std::chrono::milliseconds limit = kPatience) const
    {
        return WaitUntil([this, reason] { return CountOf(reason) > 0; }, limit);
    }
    bool WaitForCommands(std::size_t count) const
    {
        return WaitUntil([this, count] { return CommandCount() >= count; });
    }

private:
    void OnEvent(const std::weak_ptr<klhelper::CProcessConnector>& weak, Reason reason)
    {
        const auto connector = weak.lock();
        std::size_t read = 0;
        if (connector && reason == klhelper::CProcessConnector::DataAvailable && m_readOnData)
        {
            while (const auto command = connector->ReadBCommand())
            {
                ++read;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_commands.push_back(command);
                }
                if (onCommand)
                {
                    onCommand(*connector, *command);
                }
            }
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back({connector.get(), reason, read});
    }

    const bool m_readOnData;
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
    std::vector<std::shared_ptr<klhelper::BCommand>> m_commands;
};

// Command `index` of a numbered sequence: type 1, parameter 1 the index,
// parameter 2 a filler whose length varies with the index.
inline klhelper::BCommand NumberedCommand(std::uint32_t index)
{
    klhelper::BCommand command(1);
    std::uint8_t bytes[4];
    klhelper::WriteLE32(bytes, index);
    command.AddParam(1, bytes, 4);
    const std::string filler((index * 37) % 300 + 1, static_cast<char>('a' + index % 26));
    command.AddParam(2, filler);
    return command;
}

inline bool IsNumberedCommand(const klhelper::BCommand& command, std::uint32_t index)
{
    const klhelper::BCommand expected = NumberedCommand(index);
    return command.GetCommandType() == 1 && command.GetParamUInt(1).second == index &&
           command.GetParamStringA(2).second == expected.GetParamStringA(2).second;
}

// A blocking client socket on 127.0.0.1 with a receive time-out.
class RawClient
{
public:
    explicit RawClient(std::uint16_t port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval timeout{20, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        int one = 1;
        ::setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected =
            ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { Close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool IsConnected() const { return m_connected; }

    bool Send(const std::vector<std::uint8_t>& bytes) { return Send(bytes.data(), bytes.size()); }
    bool Send(const void* bytes, std::size_t length)
    {
        const auto* cursor = static_cast<const std::uint8_t*>(bytes);
        while (length > 0)
        {
            const ssize_t sent = ::send(m_socket, cursor, length, MSG_NOSIGNAL);
            if (sent <= 0)
            {
                return false;
            }
            cursor += sent;
            length -= static_cast<std::size_t>(sent);
        }
        return true;
    }

    // Exactly `length` bytes, or fewer when the stream ended or timed out.
    std::vector<std::uint8_t> Receive(std::size_t length)
    {
        std::vector<std::uint8_t> bytes(length);
        std::size_t have = 0;
        while (have < length)
        {
            const ssize_t got = ::recv(m_socket, bytes.data() + have, length - have, 0);
            if (got <= 0)
            {
                break;
            }
            have += static_cast<std::size_t>(got);
        }
        bytes.resize(have);
        return bytes;
    }

    // True when the peer ends the stream (read returns 0 or a reset).
    bool WaitForEnd()
    {
        std::uint8_t byte;
        for (;;)
        {
            const ssize_t got = ::recv(m_socket, &byte, 1, 0);
            if (got == 0)
            {
                return true;
            }
            if (got < 0)
            {
                return errno == ECONNRESET;
            }
        }
    }

    // Ends the connection with a reset instead of an orderly close.
    void Reset()
    {
        linger abort{1, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        Close();
    }

    void Close()
    {
        if (m_socket >= 0)
        {
            ::close(m_socket);
            m_socket = -1;
        }
    }

private:
    int m_socket = -1;
    bool m_connected = false;
};

// The helper program (the other process of the loopback tests), started
// with the given arguments and extra environment entries; killed when the
// object goes away before it exited.
class PeerProcess
{
public:
    explicit PeerProcess(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& extraEnvironment = {})
    {
        std::vector<std::string> argv{KL_IPC_PEER_PATH};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // An extra "NAME=value" replaces the inherited NAME: the program
        // would read the first of two entries, the inherited one.
        std::vector<std::string> environment(extraEnvironment);
        for (char** entry = environ; *entry; ++entry)
        {
            const std::string inherited(*entry);
            const std::string name = inherited.substr(0, inherited.find('=') + 1);
            const bool replaced = std::any_of(extraEnvironment.begin(), extraEnvironment.end(),
                                              [&name](const std::string& extra)
                                              { return extra.rfind(name, 0) == 0; });
            if (!replaced)
            {
                environment.push_back(inherited);
            }
        }
        std::vector<char*> argvPointers;
        for (std::string& argument : argv)
        {
            argvPointers.push_back(argument.data());
        }
        argvPointers.push_back(nullptr);
        std::vector<char*> environmentPointers;
        for (std::string& entry : environment)
        {
            environmentPointers.push_back(entry.data());
        }
        environmentPointers.push_back(nullptr);
        m_started = posix_spawn(&m_pid, KL_IPC_PEER_PATH, nullptr, nullptr, argvPointers.data(),
                                environmentPointers.data()) == 0;
    }
    ~PeerProcess()
    {
        if (m_started && !m_reaped)
        {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool IsStarted() const { return m_started; }

    // The exit status, or -1 when it did not exit normally in time.
    int Wait()
    {
        int status = 0;
        const bool exited = WaitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; },
                                      std::chrono::seconds(60));
        if (!exited)
        {
            return -1;
        }
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = 0;
    bool m_started = false;
    bool m_reaped = false;
};

}  // namespace kltest
