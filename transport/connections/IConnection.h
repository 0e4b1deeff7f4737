#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/io/IOStrand.h"
#include "core/net/ProxyOptions.h"
#include "transport/base/PostCompletion.h"
#include "transport/base/TransportTimer.h"
#include "transport/connections/CmdBuffer.h"
#include "transport/sessions/RemoteSessionFactories.h"

namespace klasiolib
{

class Carrier;
class RemoteSession;

enum class ConnectResult : int
{
    Connected = 1,
    Failed = 2
};

// One queued write: a buffer (may be none: a marker whose handlers run once
// everything queued before it was written) and the handlers to call once.
struct SendEntry
{
    std::shared_ptr<ICmdBuffer> buffer;
    std::vector<CompletionHandler> handlers;
};

// One transport socket of a remote session, bound to at most one carrier.
// The base holds what every transport shares: the connection number, the
// strand, the connect handler and its time-out, the carrier binding, the send
// entry that refuses data once stopping, the graceful stop with its
// 12-second limit and the close that detaches the connection from everything.
// Derived classes do the socket work (see the virtual operations).
//
// Threads: all state is touched on the connection's own strand; the public
// operations post onto it and return at once (they may be called from any
// thread). The bound carrier and session are read and replaced atomically.
// Every asynchronous continuation holds the connection, so it lives until the
// last one has run; callbacks into the carrier never destroy the connection
// (they hold it). Nothing is called back after Close has run on the strand.
class IConnection : public std::enable_shared_from_this<IConnection>
{
public:
    enum PortIndex : int
    {
        PortIndexUnknown = 0,
        PortIndexTcp = 1,
        PortIndexHttp = 2,
        PortIndexFlashPolicy = 3,
        PortIndexPort443 = 4,
        PortIndexRouterMaster = 5,
        PortIndexRouterMasterSsl = 6,
        PortIndexUdp = 7,
        PortIndexHttpFast = 8
    };
    enum ConnectionProtocol : int
    {
        Type_Unknown = 0,
        Type_Tcp = 1,
        Type_Http = 2,
        Type_Flash = 3,
        Type_HttpOut = 4,
        Type_Ssl = 5,
        Type_Udp = 6
    };
    enum PortKind : int
    {
        Port80 = 0,
        Port443 = 1,
        Port843 = 2,
        Port5938 = 3,
        Port5937 = 4,
        Port5936 = 5,
        PortUdp = 6
    };

    using ConnectHandler = std::function<void(ConnectResult)>;
    using ShowProxyDialogCallback = std::function<void(
        const std::wstring&, std::function<void(bool, const klhelper::ProxyOptions&)>)>;

    static constexpr std::uint32_t kDefaultReadSize = 8192;
    static constexpr std::chrono::seconds kShutdownLimit{12};

    virtual ~IConnection();
    IConnection(const IConnection&) = delete;
    IConnection& operator=(const IConnection&) = delete;

    // --- Factories (ConnectionFactory.cpp). Both register the connection in
    // the ConnectionManager. Refused kinds log "Unknown protocol" at level 400
    // and answer none; the Flash and SSL kinds throw klhelper::CException.

    // An outgoing connection of the kind with its new outgoing session.
    static std::shared_ptr<IConnection> CreateConnection(PortIndex portIndex, int sessionType,
                                                         const RemoteSessionFactories& factories);
    // An accepted connection of the kind with its new incoming session.
    static std::shared_ptr<IConnection> CreateConnection(PortIndex portIndex,
                                                         const IncomingSessionFactories& factories);
    // A connection for a carrier's reconnect, without session; none for the
    // kinds that have no reconnect.
    static std::shared_ptr<IConnection> CreateReconnectConnection(PortKind portKind,
                                                                  PortIndex portIndex);

    static std::uint16_t GetDefaultPort(int portIndex);
    static PortIndex GetPortIndex(std::uint16_t port);
    static std::wstring PortIndexToString(int portIndex);
    static std::wstring ConnectionProtocolToString(int protocol);
    static std::uint16_t PortKindToPortNumber(int portKind);
    static void SetShowProxyDialogCallback(ShowProxyDialogCallback callback);
    static ShowProxyDialogCallback GetShowProxyDialogCallback();

    // --- Instance operations, any thread unless noted.

    // Stores handler and host, takes a dotted host as the remote address, and
    // starts the derived connect. The handler runs once, on the strand.
    void Connect(const std::string& host, std::uint16_t port,
                 std::optional<klhelper::ProxyOptions> proxy, ConnectHandler handler,
                 std::uint32_t connectTimeoutSeconds);
    // After the accept server accepted into the socket.
    void HandleAccept();
    // Binds a carrier (none: unbinds) on the strand.
    void setRemoteSession(std::shared_ptr<Carrier> carrier);
    std::shared_ptr<RemoteSession> GetRemoteSession() const;
    std::shared_ptr<Carrier> GetCarrier() const;
    void SetRemoteIP(std::uint32_t address);
    void SendDataList(std::vector<std::shared_ptr<ICmdBuffer>> buffers, CompletionHandler handler);
    void AddBytesSent(std::uint64_t count);

    virtual ConnectionProtocol GetConnectionProtocol() const = 0;
    // The kind by which the carrier factory picks a carrier (the protocol's
    // value: 1 TCP and port 443, 2 incoming HTTP, 4 outgoing HTTP, 6 UDP).
    int GetConnectionKind() const { return GetConnectionProtocol(); }
    virtual void StartRead();
    virtual void Stop();
    virtual void SendData(std::shared_ptr<ICmdBuffer> buffer,
                          std::vector<CompletionHandler> handlers);
    virtual void Close(bool afterQueuedData);
    virtual std::size_t GetSendQueueCount() const = 0;
    virtual std::uint64_t GetSendQueueBytes() const = 0;

    std::uint16_t GetPortNumber() const { return PortKindToPortNumber(m_PortKind); }
    std::uint64_t GetConnectionID() const { return m_ConnectionID; }
    std::uint32_t GetRemoteIP() const { return m_RemoteIP.load(); }
    std::uint16_t GetRemotePort() const { return m_RemotePort.load(); }
    std::uint16_t GetLocalPort() const { return m_LocalPort.load(); }
    PortKind GetPortKind() const { return m_PortKind; }
    PortIndex GetPortIndexValue() const { return m_PortIndex; }
    std::uint32_t GetReadSize() const { return m_ReadSize.load(); }
    void SetReadSize(std::uint32_t size) { m_ReadSize.store(size); }
    std::string GetHost() const;
    // Strand only.
    bool IsClosing() const { return m_Closing; }
    bool IsStopping() const { return m_Stopping; }

protected:
    IConnection(PortKind portKind, PortIndex portIndex);

    // --- Steps for the derived classes, on the strand.
    virtual void SendDataAsio(std::shared_ptr<ICmdBuffer> buffer,
                              std::vector<CompletionHandler> handlers);
    virtual void HandleReadError(const boost::system::error_code& error) = 0;
    virtual void ClearSendQueueWithError(const boost::system::error_code& error) = 0;
    virtual void WriteQueued() = 0;
    virtual void PostWriteDone() = 0;
    virtual void StartReadInternal() = 0;
    virtual void HandleReadInternal(const std::shared_ptr<ICmdBuffer>& buffer) = 0;
    virtual void CancelTimers() {}
    virtual void StartConnect(const std::optional<klhelper::ProxyOptions>& proxy,
                              std::uint32_t connectTimeoutSeconds) = 0;
    // Shuts the sending direction; whether the peer can now be waited for.
    virtual bool ShutdownHelper() = 0;
    virtual void CloseSocketHelper() = 0;
    virtual void HandleAcceptInternal() = 0;
    virtual bool CheckCarrierType(const std::shared_ptr<Carrier>& carrier) = 0;
    virtual void OnClosed() {}
    virtual void OnStop() {}
    virtual bool IsSendQueueEmpty() const = 0;
    virtual void QueueData(SendEntry entry) = 0;

    // Completion of a read of `count` bytes into `buffer` (`committed`: the
    // reader made them readable itself).
    void HandleRead(const boost::system::error_code& error, std::size_t count,
                    const std::shared_ptr<ICmdBuffer>& buffer, bool committed = false);
    void ReportConnectResult(ConnectResult result);
    void HandleConnectTimeout(const boost::system::error_code& error);
    void StopInternal();
    void CloseInternal(bool afterQueuedData);
    void setRemoteSessionInternal(const std::shared_ptr<Carrier>& carrier);
    // Local and remote port and the remote address of an established socket.
    void SetIPsAndPorts(std::uint16_t localPort, std::uint32_t remoteAddress,
                        std::uint16_t remotePort);
    std::wstring LogPrefix(const wchar_t* className) const;

    klhelper::IOStrand m_Strand;
    TransportTimer m_TimeoutTimer;
    TransportTimer m_ShutdownTimer;
    bool m_Reading = false;
    bool m_Stopping = false;
    bool m_Closing = false;
    bool m_Sending = false;
    std::atomic<std::uint16_t> m_RemotePort{0};
    std::atomic<std::uint16_t> m_LocalPort{0};
    std::string m_Host;  // strand only after Connect
    ConnectHandler m_ConnectHandler;

private:
    void HandleShutdownTimer(const boost::system::error_code& error);

    std::shared_ptr<RemoteSession> m_RemoteSession;  // atomic access only
    std::shared_ptr<Carrier> m_ParentCarrier;        // atomic access only
    std::atomic<std::uint32_t> m_RemoteIP{0};
    std::atomic<std::uint32_t> m_ReadSize{kDefaultReadSize};
    const PortKind m_PortKind;
    const PortIndex m_PortIndex;
    const std::uint64_t m_ConnectionID;
};

}  // namespace klasiolib
