#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "transport/base/PostCompletion.h"
#include "transport/sessions/SessionTypes.h"

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

class Carrier;
class RemoteSession;
class TcpCarrierBase;

// What an ended (or switched-off) carrier leaves in its session's slot: why
// and how it ended and its last address, read by the session after the
// carrier is gone, and what the carrier that takes over must be handed.
// Filled once on the carrier's strand, then only read.
class CarrierDeactivationState
{
public:
    explicit CarrierDeactivationState(CarrierType carrierType) : m_CarrierType(carrierType) {}
    virtual ~CarrierDeactivationState();

    // Hands what the old carrier left over to the new one (nothing here).
    virtual void DiscloseStateToCarrier(const std::shared_ptr<Carrier>& newCarrier);
    // Applies the partner's report of its own state (nothing here).
    virtual void ProcessRemoteDeactivationState(const klhelper::CCommand& command,
                                                RemoteSession& session);

    CarrierType GetCarrierType() const { return m_CarrierType; }
    bool GetSupportsEndSession() const { return m_SupportsEndSession; }
    void SetSupportsEndSession(bool value) { m_SupportsEndSession = value; }
    bool GetShutdownGracefully() const { return m_ShutdownGracefully; }
    void SetShutdownGracefully(bool value) { m_ShutdownGracefully = value; }
    std::uint32_t GetEndReason() const { return m_EndReason; }
    void SetEndReason(std::uint32_t value) { m_EndReason = value; }
    std::uint32_t GetRemoteIP() const { return m_RemoteIP; }
    void SetRemoteIP(std::uint32_t value) { m_RemoteIP = value; }
    std::uint32_t GetHeartbeatMark() const { return m_HeartbeatMark; }
    void SetHeartbeatMark(std::uint32_t value) { m_HeartbeatMark = value; }
    bool GetCreatorValue() const { return m_CreatorValue; }
    void SetCreatorValue(bool value) { m_CreatorValue = value; }
    std::optional<std::uint32_t> GetTransportInfo() const { return m_TransportInfo; }
    void SetTransportInfo(std::uint32_t value) { m_TransportInfo = value; }
    std::uint32_t GetTransportState() const { return m_TransportState; }
    void SetTransportState(std::uint32_t value) { m_TransportState = value; }
    // The carrier was marked as replaced by a UDP carrier of a legacy partner.
    bool GetDisconnectSwitchedToUdp() const { return m_DisconnectSwitchedToUdp; }
    void SetDisconnectSwitchedToUdp(bool value) { m_DisconnectSwitchedToUdp = value; }

private:
    const CarrierType m_CarrierType;
    bool m_SupportsEndSession = false;
    bool m_ShutdownGracefully = false;
    std::uint32_t m_EndReason = 0;
    std::uint32_t m_RemoteIP = 0;
    std::uint32_t m_HeartbeatMark = 0;
    bool m_CreatorValue = false;
    std::optional<std::uint32_t> m_TransportInfo;
    std::uint32_t m_TransportState = 0;
    bool m_DisconnectSwitchedToUdp = false;
};

// The state of a stream carrier: at a switch it moves the commands the old
// carrier never handed to its transport to the new carrier, in their order,
// as new commands there (one completion and one acknowledgement handler for
// the batch, which call every collected handler). Commands already written
// stay in the old carrier's send cache and complete there.
class TcpCarrierDeactivationState : public CarrierDeactivationState
{
public:
    TcpCarrierDeactivationState(CarrierType carrierType, std::weak_ptr<TcpCarrierBase> carrier);
    ~TcpCarrierDeactivationState() override;

    void DiscloseStateToCarrier(const std::shared_ptr<Carrier>& newCarrier) override;

private:
    std::weak_ptr<TcpCarrierBase> m_Carrier;
    std::vector<CompletionHandler> m_Handlers;
    std::vector<CompletionHandler> m_AckHandlers;
};

}  // namespace klasiolib
