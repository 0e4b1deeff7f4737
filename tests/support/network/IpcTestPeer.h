#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"

namespace kltest
{

// A product process on the loopback IPC link, played over a plain blocking
// socket: it writes and reads the link's frames itself, so the server under
// test meets a peer that shares none of its connector code. It can answer
// the server's challenge with any pair of constants, announce itself with
// any type, version and claimed OS session, send scripted commands and
// keeps what arrived.
//
// Threads: one thread at a time.
class IpcTestPeer
{
public:
    using Constant = std::array<std::uint8_t, 16>;

    struct Registration
    {
        std::uint32_t processType = 2;
        std::uint32_t processId = 0;  // 0: this process
        std::int32_t osSession = -2;  // -2: this process's own user
        std::wstring build = L"41404";
        std::optional<std::uint32_t> externalApiRevision;
    };

    IpcTestPeer();
    ~IpcTestPeer();
    IpcTestPeer(const IpcTestPeer&) = delete;
    IpcTestPeer& operator=(const IpcTestPeer&) = delete;

    bool Connect(std::uint16_t port);
    void Close();

    // Writes the command's frame as it is.
    bool Send(const klhelper::BCommand& command);
    // Writes bytes as they are (malformed frames).
    bool SendRaw(const std::vector<std::uint8_t>& bytes);
    // Class 1 command of a type with target mask and a fresh command ID.
    bool SendControl(std::uint8_t type, std::uint32_t targetMask = 1,
                     klhelper::BCommand command = klhelper::BCommand());
    // The next command, or none within the limit (the link closed, or
    // nothing came).
    std::optional<klhelper::BCommand> Receive(
        std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Receives until a command of the class and type comes; the others are
    // kept in Arrived().
    std::optional<klhelper::BCommand> ReceiveUntil(
        std::uint8_t commandClass, std::uint8_t type,
        std::chrono::milliseconds limit = std::chrono::seconds(10));
    // True when the server closed the link within the limit.
    bool WaitForClose(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // The first step: sends the own challenge.
    bool SendChallenge();
    // The server's answer to the challenge, checked against constant `a`;
    // on success the final digest with `b` is sent.
    bool CompleteAuthentication(const Constant& a, const Constant& b);
    // Both steps with the deployment's constants.
    bool Authenticate();
    // Control_InitIPC with the registration; the answer when one came.
    std::optional<klhelper::BCommand> Register(const Registration& registration);

    const std::array<std::uint8_t, 16>& Challenge() const { return m_challenge; }
    const std::vector<klhelper::BCommand>& Arrived() const { return m_arrived; }
    void ClearArrived() { m_arrived.clear(); }
    std::uint16_t LocalPort() const;

private:
    bool ReadExactly(std::uint8_t* out, std::size_t length,
                     std::chrono::steady_clock::time_point deadline);

    int m_fd = -1;
    std::vector<std::uint8_t> m_inbox;  // received bytes not yet taken
    std::size_t m_inboxStart = 0;
    std::array<std::uint8_t, 16> m_challenge{};
    std::vector<klhelper::BCommand> m_arrived;
};

// MD5 over the bytes, then the constant (through the cryptography layer).
std::array<std::uint8_t, 16> IpcDigest(const std::uint8_t* bytes, std::size_t length,
                                       const IpcTestPeer::Constant& constant);

}  // namespace kltest
