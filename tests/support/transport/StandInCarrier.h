#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/wire/CCommand.h"
#include "transport/carriers/Carrier.h"
#include "transport/carriers/producers/CarrierProducerContainer.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSessionFactories.h"

namespace kltest
{

// A carrier of slot 2 or 3 that stands in for UDP before there is one: two
// linked stand-ins (one per session of a pair in this process) hand each
// other's commands to their sessions on the receiving session's strand,
// and every handler completes with success once its command was handed
// over. Activate answers what the test chose; its deactivation can be held
// so that a test acts while the session switches away from it.
//
// Threads: as every carrier, the session's strand; the test's setters from
// any thread.
class StandInCarrier : public klasiolib::Carrier
{
public:
    StandInCarrier(const std::shared_ptr<klasiolib::RemoteSession>& session,
                   klasiolib::CarrierType type);
    ~StandInCarrier() override;

    static std::shared_ptr<StandInCarrier> Create(
        const std::shared_ptr<klasiolib::RemoteSession>& session, klasiolib::CarrierType type);
    static void Link(const std::shared_ptr<StandInCarrier>& a,
                     const std::shared_ptr<StandInCarrier>& b);

    void SetActivateResult(bool result) { m_ActivateResult = result; }
    // Sends complete with this error instead of being handed over.
    void FailSends(boost::system::error_code error);
    // The state this carrier leaves says its UDP heartbeat was lost (with the
    // creator's flag set), as a UDP carrier's does.
    void MarkHeartbeatLost() { m_HeartbeatLost = true; }
    void HoldDeactivation() { m_HoldDeactivation = true; }
    bool IsDeactivationRequested() const { return m_DeactivationRequested; }
    // Lets a held deactivation complete (on the strand).
    void ReleaseDeactivation();
    std::size_t GetDeliveredCount() const { return m_Delivered; }

    bool SendBuffer(const std::shared_ptr<klasiolib::ICmdBuffer>& buffer, bool onlyFirst,
                    std::vector<Handler> handlers) override;
    int GetType() const override { return Type_Udp; }
    std::uint32_t GetDeactivationInfo() const override { return 3; }
    void StartReading() override {}
    bool UseLongReconnectWait() const override { return false; }
    klasiolib::CarrierType GetCarrierType() const override { return m_Type; }
    klasiolib::CarrierQueueStatistics GetQueueStatistics() const override { return {}; }
    bool Activate() override { return m_ActivateResult; }
    void StopTransport() override {}
    bool CanUseEndSession() const override { return false; }
    bool IsSendQueueEmpty() const override { return m_Queue.empty(); }

protected:
    void SetHandlersOfLastCmd(Handler handler, Handler ackHandler) override;
    bool QueueCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                  bool pushFront) override;
    void HandleAckNumber(std::uint32_t, std::uint32_t, std::uint16_t) override {}
    void SendCompleteQueue(bool onlyFirst) override;
    void ApplyHeaderFlags(klhelper::CCommand&, const klasiolib::CCommandHeader&) override {}
    void FailAllSendOperations() override;
    void FillOwnCarrierDeactivationState(
        const std::shared_ptr<klasiolib::CarrierDeactivationState>& state,
        const std::function<void(std::shared_ptr<klasiolib::CarrierDeactivationState>)>& completion,
        const std::shared_ptr<klasiolib::IConnection>& connection) override;

private:
    struct Queued
    {
        klhelper::CCommand command;
        Handler handler;
        Handler ackHandler;
    };

    const klasiolib::CarrierType m_Type;
    std::weak_ptr<StandInCarrier> m_Peer;
    std::deque<Queued> m_Queue;
    std::atomic<bool> m_ActivateResult{true};
    std::atomic<bool> m_HoldDeactivation{false};
    std::atomic<bool> m_DeactivationRequested{false};
    std::atomic<std::size_t> m_Delivered{0};
    std::atomic<bool> m_HeartbeatLost{false};
    std::mutex m_FailMutex;
    boost::system::error_code m_FailError;
    std::shared_ptr<klasiolib::CarrierDeactivationState> m_HeldState;
    std::function<void(std::shared_ptr<klasiolib::CarrierDeactivationState>)> m_HeldCompletion;
};

// What a SwitchingHandler saw: the routed commands (types above 89) by the
// index in their first four payload bytes, with the carrier they came on.
struct SwitchRecord
{
    struct Arrival
    {
        std::uint32_t index = 0;
        klasiolib::CarrierType carrierType = klasiolib::CarrierType_None;
    };

    mutable std::mutex mutex;
    std::vector<Arrival> arrivals;
    // When false, CMD_CARRIER_SWITCH is dropped (the peer's timer decides).
    std::atomic<bool> answerSwitch{true};
    // The producer container of the sessions made with this record (the
    // plain one when empty); set before the session is made.
    std::function<std::unique_ptr<klasiolib::CarrierProducerContainer>(klasiolib::RemoteSession&)>
        producers;

    std::vector<Arrival> Arrivals() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return arrivals;
    }
    std::size_t Count() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return arrivals.size();
    }
};

// A session handler like a routing session's, as far as carrier switching
// goes: CMD_CARRIER_SWITCH of at least 12 bytes goes to the session's
// carrier container, CMD_UDP_FLUSHSENDBUFFER to the UdpToPartner slot's
// deactivation state; routed commands and meeting-control commands (which
// UDP carries numbered) are recorded.
class SwitchingHandler : public klasiolib::IProcessCommandHandler
{
public:
    SwitchingHandler(klasiolib::RemoteSession& session, std::shared_ptr<SwitchRecord> record);

    void ProcessRoutedData(klhelper::CCommand& command,
                           klasiolib::CarrierType carrierType) override;
    void CmdCarrierSwitch(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                          const AckPtr& ack) override;
    void CmdMeetingControl(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                           const AckPtr& ack) override;

private:
    const std::shared_ptr<SwitchRecord> m_Record;
};

// Factories whose sessions speak long headers and get a SwitchingHandler
// writing into `record`.
klasiolib::RemoteSessionFactories SwitchingFactories(std::shared_ptr<SwitchRecord> record);

}  // namespace kltest
