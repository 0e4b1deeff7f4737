#pragma once

#include <cstdint>
#include <vector>

#include "core/wire/CCommand.h"
#include "transport/base/PostCompletion.h"
#include "transport/carriers/CarrierDeactivationState.h"
#include "transport/udp/carrier/UdpFlushSendBuffer.h"

namespace klasiolib
{

// What a UDP carrier leaves behind: at a switch, the commands its partner
// never acknowledged, flushed to the partner over the new carrier in
// CMD_UDP_FLUSHSENDBUFFER commands (their handlers complete with that
// send); on the receiving side, the partner's flushed commands that never
// arrived over UDP go into the session once each.
//
// Threads: filled on the carrier's strand, then used on the session's.
class UdpCarrierDeactivationState : public CarrierDeactivationState
{
public:
    explicit UdpCarrierDeactivationState(CarrierType carrierType);
    ~UdpCarrierDeactivationState() override;

    // The unacknowledged datagrams by global id, in the order they were
    // numbered, cut into flush commands. Their handlers stay in the buffers
    // until the state is disclosed (a live carrier's state, made to read the
    // last id received, takes none). The last id received in order (0 for
    // none) decides which of the partner's flushed commands are new.
    void FillFromCollector(const FlushEntries& entries, std::uint32_t lastReceivedGlobalId);
    void SetPassive(bool passive) { m_Passive = passive; }
    bool IsPassive() const { return m_Passive; }
    std::uint32_t GetLastReceivedGlobalId() const { return m_LastReceivedGlobalId; }
    const std::vector<klhelper::CCommand>& GetFlushCommands() const { return m_FlushCommands; }

    void DiscloseStateToCarrier(const std::shared_ptr<Carrier>& newCarrier) override;
    void ProcessRemoteDeactivationState(const klhelper::CCommand& command,
                                        RemoteSession& session) override;

    // Takes the carried entries' handlers (each then runs once, with the
    // flush's send) and posts an error to those of the entries left out.
    void TakeHandlers(std::vector<CompletionHandler>& completions,
                      std::vector<CompletionHandler>& acks);
    // Hands the partner's flushed commands newer than the last id received
    // to the session; throws klhelper::CException when fewer commands than
    // ids could be read (those before stay processed).
    void ProcessCmdUdpFlushSendBuffer(const klhelper::CCommand& command, RemoteSession& session);

private:
    FlushEntries m_Entries;
    std::vector<UdpCmdBufferPtr> m_LeftOut;
    std::vector<klhelper::CCommand> m_FlushCommands;
    std::uint32_t m_LastReceivedGlobalId = 0;
    bool m_Passive = false;
};

}  // namespace klasiolib
