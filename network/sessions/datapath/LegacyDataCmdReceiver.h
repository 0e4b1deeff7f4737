#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "network/ipc/PacketQueue.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klhelper
{
class CCommand;
}

namespace klnetwork
{

class LegacyDataAccumulator;
class LegacyDataCmdSender;
class PacketTracer;

// The legacy data channel's receiving side: the partner's numbered data
// packets (CMD_DATA3, CMD_DATA3_ENCRYPTED, CMD_DATA4) with the
// acknowledgements and resend requests that travel with them
// (CMD_DATA3_ACKPACKET, CMD_DATA3_RESENDPACKETS). Packets are handed to the
// accumulator strictly in packet-ID order; one that arrives early waits in
// the reorder queue behind placeholders for the missing IDs, which are asked
// for again at once and, on the direct UDP carrier, every 300 ms while the
// queue holds anything (the timer runs only then). A packet
// 20 or more ahead is dropped (the partner's resend brings it back) unless
// the partner just reconnected (AcceptNextGap). A duplicate is answered with
// an acknowledgement so that the partner stops resending.
//
// Directed data of a meeting (CMD_DATA_DIRECTED) bypasses the numbering:
// the meeting authentication hands its bytes to AccumulateDirect.
//
// Threads: the I/O worker (the transport session's strand and the resend
// timer). The resend timer holds the record only weakly and stops at
// OnSessionEnded.
class LegacyDataCmdReceiver : public KLSessionInformationMember, public ILegacyDataCmdReceiver
{
public:
    // How far ahead of the last in-order packet a packet may be.
    static constexpr std::int32_t kMaxGap = 20;

    explicit LegacyDataCmdReceiver(KLSessionInformation& session);
    ~LegacyDataCmdReceiver() override;

    // Stops the resend timer for good.
    void OnSessionEnded() override;

    // Types 98 to 101 and 106; false for any other type.
    bool HandleCCommand(const klhelper::CCommand& command);
    void AccumulateDirect(const std::uint8_t* bytes, std::uint32_t length, bool encrypted,
                          std::uint8_t flags) override;
    // The next packet is taken however far ahead it is (the partner
    // reconnected and may have numbered on).
    void AcceptNextGap();

    // One tick of the resend timer.
    void ResendTick();
    std::size_t GetReorderQueueCount() const { return m_reorderQueue.Count(); }
    LegacyDataAccumulator& GetAccumulator() { return *m_accumulator; }

private:
    std::int32_t CmdData(const klhelper::CCommand& command);
    std::int32_t CmdAck(const klhelper::CCommand& command);
    std::int32_t CmdResendPackets(const klhelper::CCommand& command);
    bool AcceptsEncryptionOf(std::uint16_t type, bool encrypted);
    void RequestMissingUpTo(std::int32_t id);
    void DeliverQueuedPackets();
    bool OnDirectUdpCarrier() const;
    void StartResendTimer();
    PacketTracer& Tracer() const;
    LegacyDataCmdSender* Sender() const;

    PacketQueue m_reorderQueue;
    bool m_acceptNextGap = false;
    const std::shared_ptr<LegacyDataAccumulator> m_accumulator;

    std::mutex m_timerMutex;
    std::shared_ptr<void> m_resendTimer;
    bool m_stopped = false;
};

}  // namespace klnetwork
