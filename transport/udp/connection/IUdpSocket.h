#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <boost/asio/ip/udp.hpp>

#include "transport/udp/buffers/IUdpCmdBuffer.h"

namespace klasiolib
{

// The datagram socket under one UDP path. A UDP connection owns it; while
// the path is being set up, the set-up machines use the same socket through
// the emerging connection to send to and receive from explicit endpoints.
//
// Threads: only on the owner's strand; the handlers passed in are already
// bound to it. No lock.
class IUdpSocket
{
public:
    using Endpoint = boost::asio::ip::udp::endpoint;
    using IoHandler = std::function<void(const boost::system::error_code&, std::size_t)>;

    virtual ~IUdpSocket() = default;
    virtual bool IsOpen() const = 0;
    // Opens a closed socket for the endpoint's family, then connects it;
    // throws boost::system::system_error ("connect") on failure.
    virtual void Connect(const Endpoint& endpoint) = 0;
    // Closes an open socket (pending operations complete with
    // operation_aborted); never throws. The number is for the log only.
    virtual void Shutdown(std::uint64_t connectionNumber) = 0;
    // The buffer's send parts to the stored remote endpoint.
    virtual void AsyncSend(IUdpCmdBuffer& buffer, IoHandler handler) = 0;
    virtual void AsyncSendTo(IUdpCmdBuffer& buffer, const Endpoint& endpoint,
                             IoHandler handler) = 0;
    // Up to 32768 payload bytes after the buffer's header; the source is
    // stored as the sender endpoint.
    virtual void AsyncReceive(IUdpCmdBuffer& buffer, IoHandler handler) = 0;
    // The same, filling `sender`, which must outlive the receive.
    virtual void AsyncReceiveFrom(IUdpCmdBuffer& buffer, Endpoint& sender, IoHandler handler) = 0;
    // Where AsyncSend sends; the set-up machines write the peer's address.
    virtual Endpoint& RemoteEndpoint() = 0;
    // The source of the datagram last received by AsyncReceive.
    virtual const Endpoint& SenderEndpoint() const = 0;
    // The bound address; a failure is reported in `error` with an empty one.
    virtual Endpoint LocalEndpoint(boost::system::error_code& error) const = 0;
    virtual boost::asio::ip::udp::socket& Socket() = 0;
};

// A scoped guard over a socket that a set-up machine keeps alive for one
// send: when it goes away it runs its restore action once on the socket.
// Not copyable; an exception from the action ends the program.
class SocketOption
{
public:
    using RestoreAction = std::function<void(boost::asio::ip::udp::socket&)>;

    SocketOption(boost::asio::ip::udp::socket& socket, RestoreAction restore);
    ~SocketOption();
    SocketOption(const SocketOption&) = delete;
    SocketOption& operator=(const SocketOption&) = delete;

private:
    RestoreAction m_restore;
    boost::asio::ip::udp::socket& m_socket;
};

// The guard of a queued punch: one over the socket for option kind 1, none
// for every other kind. No socket option is changed here, so the guard
// restores nothing.
std::shared_ptr<SocketOption> CreateSocketOption(IUdpSocket& socket, int optionKind);

}  // namespace klasiolib
