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

namespace klasiolib
{
class RemoteSession;
}

namespace klnetwork
{

class CCommandReceiver;
class CCommandSender;
class DataCmdSender;
class IPCHandler;
class KLCommandSender;
class KLConsoleHandler;
class KLSessionInformationMember;
class AskConfirmationWatcher;
class BandwidthTest;
class KLCommandReceiver;
class LocalConnectionGuard;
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
    std::weak_ptr<klasiolib::RemoteSession> remoteSession;

    // The members in record order (the order of their hooks) and the ones
    // that other members and the handlers call by kind.
    std::vector<std::shared_ptr<KLSessionInformationMember>> members;
    std::shared_ptr<CCommandSender> commandSender;
    std::shared_ptr<DataCmdSender> legacyDataSender;
    std::shared_ptr<DataCmdSender> streamedDataSender;
    // The data sender in use: the legacy one from creation, the streamed one
    // once the local participant is registered.
    std::atomic<DataCmdSender*> currentDataSender{nullptr};
    std::shared_ptr<RSCommandSender> rsCommandSender;
    std::shared_ptr<KLCommandSender> klCommandSender;
    std::shared_ptr<CCommandReceiver> commandReceiver;
    std::shared_ptr<KLCommandReceiver> klCommandReceiver;
    std::shared_ptr<AskConfirmationWatcher> askConfirmationWatcher;
    std::shared_ptr<LocalConnectionGuard> localConnectionGuard;
    std::shared_ptr<SessionControl> sessionControl;
    std::shared_ptr<IPCHandler> ipcHandler;
    std::shared_ptr<KLConsoleHandler> consoleHandler;
    std::shared_ptr<BandwidthTest> bandwidthTest;

    std::uint32_t GetMaxDuration() const { return klhelper::ReadLE32(routeData.data()); }
    void SetMaxDuration(std::uint32_t seconds) { klhelper::WriteLE32(routeData.data(), seconds); }
    std::uint32_t GetConnectionNumber() const { return klhelper::ReadLE32(routeData.data() + 12); }
    void SetConnectionNumber(std::uint32_t number)
    {
        klhelper::WriteLE32(routeData.data() + 12, number);
    }
};

}  // namespace klnetwork
