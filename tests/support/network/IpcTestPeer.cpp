/*
 * Acts as one client process on a loopback TCP connection, with blocking calls that are bounded by
 * deadlines when they read. Outgoing commands are framed and written whole; incoming bytes collect
 * in an inbox from which frames are cut and parsed. Authenticate and Register run on an open
 * connection, in that order for a normal session. Commands that arrive while another one is
 * awaited are kept in m_arrived instead of being lost.
 */
#include "tests/support/network/IpcTestPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcFrame.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "crypto/deployment/DeploymentDefaults.h"
#include "crypto/hashes/CMD5Hash.h"

namespace kltest
{

// MD5 over the bytes followed by the 16-byte constant. The order matters: both ends must hash the
// constant last to get the same digest.
std::array<std::uint8_t, 16> IpcDigest(const std::uint8_t* bytes, std::size_t length,
                                       const IpcTestPeer::Constant& constant)
{
    klhelper::CMD5Hash hash;
    hash.Update(bytes, static_cast<std::uint32_t>(length));
    hash.Update(constant.data(), 16);
    std::uint32_t size = 0;
    const auto digest = hash.Final(size);
    std::array<std::uint8_t, 16> out{};
    std::copy(digest.get(), digest.get() + 16, out.begin());
    return out;
}

IpcTestPeer::IpcTestPeer() = default;

IpcTestPeer::~IpcTestPeer()
{
    Close();
}

bool IpcTestPeer::Connect(std::uint16_t port)
{
    // Closes an earlier connection first and empties the inbox, so that left-over bytes are not
    // read as the start of a new frame. Commands in m_arrived stay.
    Close();
    m_inbox.clear();
    m_inboxStart = 0;
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd < 0 ||
        ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    {
        return false;
    }
    // Sends at once, as the processes' connectors do.
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

void IpcTestPeer::Close()
{
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
        m_inbox.clear();
        m_inboxStart = 0;
    }
}

std::uint16_t IpcTestPeer::LocalPort() const
{
    // Zeroed so that the result is port 0 if getsockname fails.
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

bool IpcTestPeer::Send(const klhelper::BCommand& command)
{
    return SendRaw(*klhelper::IpcFrame::Build(command));
}

// Writes the bytes as they are, without checking that they form a frame, so a test can also send
// malformed or partial ones.
bool IpcTestPeer::SendRaw(const std::vector<std::uint8_t>& bytes)
{
    const std::vector<std::uint8_t>* frame = &bytes;
    std::size_t written = 0;
    while (written < frame->size())
    {
        // One send may take only part: of 10 bytes it may accept 6, and the next round sends the 4
        // from offset 6. MSG_NOSIGNAL turns a write to a closed connection into an error instead
        // of a signal that could end the test process.
        const ssize_t count =
            ::send(m_fd, frame->data() + written, frame->size() - written, MSG_NOSIGNAL);
        if (count <= 0)
        {
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// Takes the command by value, so the caller's copy does not get the type, class 1, new command ID
// and target mask added here.
bool IpcTestPeer::SendControl(std::uint8_t type, std::uint32_t targetMask,
                              klhelper::BCommand command)
{
    command.SetCommandType(type);
    const std::uint8_t commandClass = 1;
    command.AddParam(klhelper::BCommand::kParamCommandClass, &commandClass, 1);
    command.AddParamUInt(klhelper::BCommand::kParamCommandId, klhelper::BCommand::NewCommandID());
    command.AddParamUInt(klhelper::ipclink::ParamTargetMask, targetMask);
    return Send(command);
}

// Fills the output completely or returns false with no bytes consumed, so what has arrived stays
// in the inbox. If 5 bytes are held and 8 are wanted, it receives a block, copies 8 and leaves the
// rest for the next call. A length of 0 succeeds at once.
bool IpcTestPeer::ReadExactly(std::uint8_t* out, std::size_t length,
                              std::chrono::steady_clock::time_point deadline)
{
    // Reads come in blocks into the inbox: a read per frame field would make
    // this peer, not the server, the bottleneck of a benchmark.
    constexpr std::size_t kBlock = 65536;
    while (m_inbox.size() - m_inboxStart < length)
    {
        // Worked out anew each round from a fixed deadline, so data trickling in cannot extend the
        // wait. Less than a whole millisecond left counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            return false;
        }
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
        {
            return false;
        }
        // Consumed bytes are removed only when more must be received; until then reading just
        // moves the start index, which spares a shift of the inbox on every small read.
        if (m_inboxStart != 0)
        {
            m_inbox.erase(m_inbox.begin(),
                          m_inbox.begin() + static_cast<std::ptrdiff_t>(m_inboxStart));
            m_inboxStart = 0;
        }
        const std::size_t held = m_inbox.size();
        m_inbox.resize(held + kBlock);
        const ssize_t count = ::recv(m_fd, m_inbox.data() + held, kBlock, 0);
        // Cuts the block back to what was received. An error gives -1, which is raised to 0 first
        // because as an unsigned size it would become huge.
        m_inbox.resize(held + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        if (count <= 0)
        {
            return false;
        }
    }
    std::copy_n(m_inbox.begin() + static_cast<std::ptrdiff_t>(m_inboxStart), length, out);
    m_inboxStart += length;
    return true;
}

std::optional<klhelper::BCommand> IpcTestPeer::Receive(std::chrono::milliseconds limit)
{
    if (m_fd < 0)
    {
        return std::nullopt;
    }
    // Header and payload share this one deadline, so the limit holds for the whole command.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::uint8_t header[klhelper::IpcFrame::kHeaderSize];
    if (!ReadExactly(header, sizeof header, deadline))
    {
        return std::nullopt;
    }
    const auto parsed = klhelper::IpcFrame::ReadHeader(header);
    std::vector<std::uint8_t> payload(parsed.payloadLength);
    if (!ReadExactly(payload.data(), payload.size(), deadline))
    {
        return std::nullopt;
    }
    klhelper::BCommand command;
    command.Deserialize(payload.data(), static_cast<std::int32_t>(payload.size()));
    return command;
}

// Looks only at commands read from now on; a match already put into m_arrived by an earlier wait
// is not found here.
std::optional<klhelper::BCommand> IpcTestPeer::ReceiveUntil(std::uint8_t commandClass,
                                                            std::uint8_t type,
                                                            std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            return std::nullopt;
        }
        // Each Receive gets only the time left, so skipped commands do not restart the limit.
        auto command = Receive(left);
        if (!command)
        {
            return std::nullopt;
        }
        if (command->GetCommandType() == type &&
            command->GetParamUChar(klhelper::BCommand::kParamCommandClass).second == commandClass)
        {
            return command;
        }
        m_arrived.push_back(*command);
    }
}

// Reads straight from the socket and throws the bytes away, passing by the inbox. Use it when no
// further commands are wanted from this connection.
bool IpcTestPeer::WaitForClose(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            return false;
        }
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
        {
            return false;
        }
        std::uint8_t byte = 0;
        const ssize_t count = ::recv(m_fd, &byte, 1, 0);
        // Zero means the other end closed in order, and an error such as a reset counts as closed
        // too. Data only leads to another round.
        if (count <= 0)
        {
            return true;
        }
    }
}

bool IpcTestPeer::SendChallenge()
{
    std::random_device source;
    // The challenge stays in the member because CompleteAuthentication needs the same bytes to
    // check the answer.
    for (auto& byte : m_challenge)
    {
        byte = static_cast<std::uint8_t>(source());
    }
    klhelper::BCommand command(45, 1, nullptr);
    command.AddParam(klhelper::ipclink::kParamChallenge, m_challenge.data(), 16);
    return Send(command);
}

// The second half of the exchange, to be called after SendChallenge. The other end must prove
// constant a by digesting our challenge; we then prove b by digesting the challenge it sent along.
// True means our digest was sent, not that it was accepted.
bool IpcTestPeer::CompleteAuthentication(const Constant& a, const Constant& b)
{
    const auto answer = ReceiveUntil(1, 45);
    if (!answer)
    {
        return false;
    }
    const klhelper::ByteArrayTuple digest = answer->GetParam(klhelper::ipclink::kParamDigest);
    const auto expected = IpcDigest(m_challenge.data(), 16, a);
    // The length is tested first, since the comparison reads 16 bytes from the digest.
    if (digest.Length() != 16 || !std::equal(expected.begin(), expected.end(), digest.Data()))
    {
        return false;
    }
    const klhelper::ByteArrayTuple challenge = answer->GetParam(klhelper::ipclink::kParamChallenge);
    if (challenge.Length() != 16)
    {
        return false;
    }
    const auto final = IpcDigest(challenge.Data(), 16, b);
    klhelper::BCommand command(45, 1, nullptr);
    command.AddParam(klhelper::ipclink::kParamDigest, final.data(), 16);
    return Send(command);
}

bool IpcTestPeer::Authenticate()
{
    const auto constants = klhelper::DeploymentDefaults::IpcAuthentication();
    // If the challenge cannot be sent, the wait for an answer is skipped.
    return SendChallenge() && CompleteAuthentication(constants.a, constants.b);
}

// Sends the registration and waits up to ten seconds for its answer. Nothing is returned if
// sending fails, the connection ends or time runs out.
std::optional<klhelper::BCommand> IpcTestPeer::Register(const Registration& registration)
{
    klhelper::BCommand command;
    namespace init = klhelper::ipccontrol::initipc;
    // A process ID of 0 in the registration stands for this process's own.
    command.AddParamUInt(init::kProcessId, registration.processId != 0
                                               ? registration.processId
                                               : static_cast<std::uint32_t>(::getpid()));
    command.AddParamUInt(init::kProcessType, registration.processType);
    command.AddParam(init::kMajorVersion, std::wstring(L"10"));
    command.AddParam(init::kMinorVersion, std::wstring(L"0"));
    command.AddParam(init::kBuildNumber, registration.build);
    if (registration.externalApiRevision)
    {
        command.AddParamUInt(init::kExternalApiRevision, *registration.externalApiRevision);
    }
    // The value -2 stands for the effective user ID. Other values are sent as given, in unsigned
    // form: -1 goes out as 4294967295.
    const std::int32_t session = registration.osSession == -2
                                     ? static_cast<std::int32_t>(::geteuid())
                                     : registration.osSession;
    command.AddParamUInt(klhelper::ipclink::ParamOsSession, static_cast<std::uint32_t>(session));
    if (!SendControl(1, 1, command))
    {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Whole commands already in the inbox are still taken after the ten seconds, as
        // ReadExactly looks at the time only when it needs more bytes.
        auto answer = Receive(std::max(left, std::chrono::milliseconds(1)));
        if (!answer)
        {
            return std::nullopt;
        }
        const std::uint8_t type = answer->GetCommandType();
        // Either type ends the wait, so the caller must look at the type to tell which answer
        // came.
        if (answer->GetParamUChar(klhelper::BCommand::kParamCommandClass).second == 1 &&
            (type == 2 || type == 22))
        {
            return answer;
        }
        m_arrived.push_back(*answer);
    }
}

}  // namespace kltest
