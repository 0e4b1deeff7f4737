#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "network/sessions/PartnerAccessRecord.h"

namespace klhelper
{
class BCommand;
class CRCmdAck;
class ISettings;
}  // namespace klhelper

namespace klclientbase
{
class CBCommandCallback;
}

namespace klnetwork
{

// The network side's objects that the keep-alive channel's command handler
// hands its work to: the machine's own ID and settings, the terminal
// server's OS sessions, the IPC server's delivery to local processes, the
// master, the pending answers, the secure channel and the incoming routed
// session. The defaults reach the process-wide objects; a test replaces
// some of them.
//
// Threads: called on the keep-alive session's strand.
class KeepAliveChannelNeighbours
{
public:
    virtual ~KeepAliveChannelNeighbours() = default;

    // "ClientID" of the machine settings (0 while none is known).
    virtual std::uint32_t GetOwnQuorlixID();
    // The machine settings (null while the network side has none).
    virtual std::shared_ptr<klhelper::ISettings> GetSettings();
    // -1 when the ID belongs to no OS session of this machine.
    virtual int GetOSSessionForClientID(std::uint32_t clientID);
    // To the local processes of the mask in the OS session; dropped (and
    // logged) while no IPC server exists.
    virtual void SendToProcesses(klhelper::BCommand& record, std::uint32_t processMask,
                                 int osSession, bool noQueue);
    // To the master on behalf of the machine ID.
    virtual void SendToMaster(klhelper::BCommand& record, std::uint32_t machineID);
    // The pending answer registered under the command ID (the buddy
    // channel's group of the timed-callback registry), taken out.
    virtual std::shared_ptr<klclientbase::CBCommandCallback> TakePendingAnswer(
        std::uint32_t commandID);
    // The 16-byte buddy session key of the network side (empty when none).
    virtual klhelper::ByteArrayTuple GetBuddySessionKey();
    // The log file that a log request uploads.
    virtual std::wstring GetLogFilePath();
    // A class-15 record from a router command, to the secure channel.
    virtual void ReceiveSecureNetworkCommand(const klhelper::BCommand& record,
                                             std::uint32_t secondID, std::uint32_t senderID,
                                             const std::shared_ptr<klhelper::CRCmdAck>& ack);
    // Starts the passive routed session that the partner's request names.
    virtual void StartPassiveRoutedSession(const klhelper::ByteArrayTuple& request,
                                           std::uint32_t ownID, std::uint32_t partnerID,
                                           const PartnerAccessRecord& access,
                                           const klhelper::ByteArrayTuple& sessionControlBlock,
                                           const klhelper::ByteArrayTuple& informationBlock,
                                           std::optional<std::uint32_t> sessionControlValue,
                                           std::uint32_t sessionNumber);
};

}  // namespace klnetwork
