#pragma once

#include "transport/carriers/stream/CarrierReconnectLogic.h"
#include "transport/carriers/stream/TcpCarrierBase.h"

namespace klasiolib
{

// The carrier of a session over one TCP (or port-443) connection. It
// survives the loss of that connection: the client side reconnects and asks
// the server to hand the new connection to the old session
// (CMD_RECONNECT_TO_SESSION), after which the unacknowledged commands are
// written again; the server side waits connection-less for the client and
// takes the redirected connection over. A session refuses further reconnect
// requests after a few that named its session with a wrong random part.
//
// Threads: as TcpCarrierBase (the session's strand).
class TcpCarrier : public TcpCarrierBase
{
public:
    TcpCarrier(std::shared_ptr<RemoteSession> session, klhelper::IOStrand& strand);
    ~TcpCarrier() override;

    bool SendBuffer(const std::shared_ptr<ICmdBuffer>& buffer, bool onlyFirst,
                    std::vector<Handler> handlers) override;
    int GetType() const override { return Type_Tcp; }
    // 4 when the connection counts under port 443, else 0.
    std::uint32_t GetDeactivationInfo() const override;
    void StartReading() override;
    bool UseLongReconnectWait() const override;
    CarrierType GetCarrierType() const override { return CarrierType_Router; }
    void SendKeepAliveBeep() override;
    void ProcessReconnectToSession(const klhelper::CCommand& command) override;
    void ProcessReconnectToSessionAnswer(const klhelper::CCommand& command) override;
    void StopTransport() override;
    bool StartReconnect(const std::shared_ptr<IConnection>& connection) override;
    void PrepareReconnectWait() override;
    bool IsReconnecting() const override { return m_ReconnectLogic.IsReconnecting(); }
    std::uint32_t GetTotalReconnectCount() const override;

    bool IsConnectionOnPort443() const;
    const CarrierReconnectLogic& GetReconnectLogic() const { return m_ReconnectLogic; }

protected:
    void OnWriteError() override;
    void SendPendingReconnectToSession() override;
    bool WriteOutOfQueue(const std::shared_ptr<ICmdBuffer>& buffer) override;

private:
    void HandleReconnected();
    void SendReconnectToSession();
    void SendReconnectAnswer(std::uint16_t result, bool pushFront);
    void RedirectConnection(const std::shared_ptr<TcpCarrier>& old, std::uint32_t readSize);
    void CompleteRedirect(std::uint32_t ackNumber);

    CarrierReconnectLogic m_ReconnectLogic;
    bool m_ReconnectRequestPending = false;
};

}  // namespace klasiolib
