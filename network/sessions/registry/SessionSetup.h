#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/bytes/ValueSerialization.h"
#include "network/sessions/outgoing/OutgoingSessionData.h"

namespace klasiolib
{
class RemoteSession;
}

namespace klnetwork
{

class CarrierControl;
class CCommandReceiver;
class CCommandSender;
class CStreamManager;
class DataCmdSender;
class DirectionControl;
class IPCHandler;
class LegacyDataCmdReceiver;
class LegacyDataCmdSender;
class PacketTracer;
class RSCommandReceiver;
class KLCommandSender;
class KLConsoleHandler;
class SessionStatistics;
class KLSessionInformationMember;
class AskConfirmationWatcher;
class BandwidthTest;
class KLCommandReceiver;
class LocalConnectionGuard;
class MeetingRouterAuthentication;
class MeetingCommandReceiver;
class MeetingCommandSender;
class PseudoRoutableCmdHandler;
class RSCommandSender;
class SessionControl;

// What the session registry, the routing handlers and the session members
// keep of one network session beyond what the secure channel reads: its
// registry key, route and partner data and the members. It is part of the
// session record (KLSessionInformation::setup) and lives with it.
//
// Threads: written during set-up on the I/O worker and then on the transport
// session's strand; the members are fixed once the registry created them.
struct SessionSetup
{
    // The route answer's 24 bytes followed by the further route value: the
    // 28 bytes that CMD_SESSIONMODE carries. Bytes 0 to 3 the maximum session
    // duration in seconds (0 none), 12 to 15 the connection number.
    std::array<std::uint8_t, 28> routeData{};
    std::chrono::system_clock::time_point creationTime;
    bool lan = false;
    // Set when the incoming session came with a byte block.
    bool router = false;
    std::uint8_t flagByte = 0;
    // The transport session's own number, for log lines.
    std::uint64_t transportNumber = 0;
    std::wstring sessionGuid;
    // Outgoing: the asking interface connector's ID; passive: this machine's
    // ID as the request names it; incoming LAN: 77.
    std::uint32_t localEndpoint = 0;
    bool initiator = false;
    std::wstring connectText;
    std::wstring routeText;
    std::uint32_t partnerVersion = 0;
    // Bit 16 announces the second negotiation version.
    std::uint32_t partnerFlags = 0;
    klhelper::ByteArrayTuple partnerBlock;
    std::array<std::uint32_t, 2> partnerValues{};
    std::optional<std::uint32_t> optionalValue;
    // Bit 1: this side connected but is the one being served.
    std::uint32_t instantSupportFlags = 0;
    std::uint64_t consoleReportValue = 0;
    bool participantRegistered = false;
    // Filled by the outgoing-session creators.
    OutgoingSessionData outgoing;
    InstantSupportSessionData instantSupport;
    std::weak_ptr<klasiolib::RemoteSession> remoteSession;
    // What the session's statistics and the incoming-connections log read
    // of the partner: set once the session is an authenticated meeting, set
    // when the partner's connection information or a remote-support start
    // arrived, and the texts that information carried (parameters 38, 39,
    // 28 or else 5).
    bool meeting = false;
    bool partnerInformation = false;
    std::wstring partnerSessionGuid;
    std::wstring secondPartnerText;
    std::wstring partnerName;
    // Set by the partner's session settings (session command 49).
    std::atomic<bool> partnerCanMeetingCommands{false};
    std::uint32_t sessionSettingValue = 0;
    // Set once the session carries streams other than the ordinary ones
    // (flags 128 and 136): packets on stream carriers get smaller.
    std::atomic<bool> prioritised{false};
    // Not 0 for a session reached through a meeting: its data goes as
    // directed data to this remote session.
    std::uint64_t directedRemoteSessionID = 0;
    // Switched on by the interface; only then the master gets the session's
    // statistics at its end.
    std::atomic<bool> endStatistics{false};

    // The members in record order (the order of their hooks) and the ones
    // that other members and the handlers call by kind.
    std::vector<std::shared_ptr<KLSessionInformationMember>> members;
    std::shared_ptr<CCommandSender> commandSender;
    std::shared_ptr<PacketTracer> packetTracer;
    std::shared_ptr<LegacyDataCmdSender> legacyDataSender;
    std::shared_ptr<DataCmdSender> streamedDataSender;
    std::shared_ptr<LegacyDataCmdReceiver> legacyDataReceiver;
    // The data sender in use: the legacy one from creation, the streamed one
    // once the local participant is registered.
    std::atomic<DataCmdSender*> currentDataSender{nullptr};
    std::shared_ptr<RSCommandSender> rsCommandSender;
    std::shared_ptr<KLCommandSender> klCommandSender;
    std::shared_ptr<CCommandReceiver> commandReceiver;
    std::shared_ptr<KLCommandReceiver> klCommandReceiver;
    std::shared_ptr<RSCommandReceiver> rsCommandReceiver;
    std::shared_ptr<AskConfirmationWatcher> askConfirmationWatcher;
    std::shared_ptr<LocalConnectionGuard> localConnectionGuard;
    std::shared_ptr<SessionControl> sessionControl;
    std::shared_ptr<IPCHandler> ipcHandler;
    std::shared_ptr<MeetingCommandSender> meetingCommandSender;
    std::shared_ptr<MeetingCommandReceiver> meetingCommandReceiver;
    std::shared_ptr<CarrierControl> carrierControl;
    std::shared_ptr<PseudoRoutableCmdHandler> pseudoRoutableCmdHandler;
    std::shared_ptr<CStreamManager> streamManager;
    std::shared_ptr<MeetingRouterAuthentication> meetingRouterAuthentication;
    std::shared_ptr<KLConsoleHandler> consoleHandler;
    std::shared_ptr<BandwidthTest> bandwidthTest;
    std::shared_ptr<DirectionControl> directionControl;
    std::shared_ptr<SessionStatistics> statistics;

    std::uint32_t GetMaxDuration() const { return klhelper::ReadLE32(routeData.data()); }
    void SetMaxDuration(std::uint32_t seconds) { klhelper::WriteLE32(routeData.data(), seconds); }
    std::uint32_t GetConnectionNumber() const { return klhelper::ReadLE32(routeData.data() + 12); }
    void SetConnectionNumber(std::uint32_t number)
    {
        klhelper::WriteLE32(routeData.data() + 12, number);
    }
};

}  // namespace klnetwork
