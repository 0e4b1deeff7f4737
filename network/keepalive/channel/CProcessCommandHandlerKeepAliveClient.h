#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "network/keepalive/channel/BuddyRecordAssembler.h"
#include "transport/sessions/keepalive/CProcessCommandHandlerKeepAlive.h"

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

class KeepAliveChannelNeighbours;

// The command handler of the network side's keep-alive channel. On top of
// the transport's keep-alive behaviour it acts on what the servers send this
// machine outside a session: a partner's connection request (plain, or as an
// encrypted or plain route-buddy request) starts the incoming routed
// session; contact-list and master records (CMD_BUDDY, CMD_BUDDY_ENCRYPTED,
// also relayed or router-carried) are decrypted, joined when split, handed
// to the request that waits for them or else to the local processes of the
// OS session they belong to; a log request uploads the log file to the
// master; CMD_NEW_MASTERLOGIN makes the keep-alive client reconnect; class-15
// router records go to the secure channel; the first router pong marks the
// machine logged in.
//
// Every malformed command is logged and dropped; none ends the channel.
//
// Threads: the keep-alive session's strand (all operations). It is owned by
// its session; no operation destroys it.
class CProcessCommandHandlerKeepAliveClient : public klasiolib::CProcessCommandHandlerKeepAlive
{
public:
    CProcessCommandHandlerKeepAliveClient(klasiolib::RemoteSession& session,
                                          SessionCallback connectSuccess,
                                          SessionCallback connectEnded,
                                          SessionCallback connectFailure, SessionCallback reconnect,
                                          SessionCallback channelInitialized,
                                          std::shared_ptr<KeepAliveChannelNeighbours> neighbours);
    ~CProcessCommandHandlerKeepAliveClient() override;

    // The keep-alive connection to host and port through the proxy in use,
    // with this handler over the five callbacks of the keep-alive client;
    // null (logged) while the network side is offline or when no session
    // could be made. Any thread.
    static std::shared_ptr<klasiolib::RemoteSession> CreateKeepaliveChannel(
        const std::string& host, std::uint16_t port, SessionCallback connectSuccess,
        SessionCallback connectEnded, SessionCallback connectFailure, SessionCallback reconnect,
        SessionCallback channelInitialized,
        std::shared_ptr<KeepAliveChannelNeighbours> neighbours = nullptr);

    void ProcessRouterCmdCCmd(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                              const klhelper::tRouterCmd& header, const AckPtr& ack) override;
    void ReceivedCmdBuddy(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                          const AckPtr& ack) override;
    void CmdRequestRouteBuddy(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                              const AckPtr& ack) override;
    void CmdRequestRouteEncrypted(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                                  const AckPtr& ack) override;
    void RCmdSecureNetwork(klasiolib::RouterBCommand& command) override;
    void CmdRequestConnect(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                           const AckPtr& ack) override;
    void CmdNewMasterLogin(klhelper::CCommand& command, klasiolib::CarrierType carrierType,
                           const AckPtr& ack) override;
    void CmdRouteCmdToClientRelayCmd(klhelper::CCommand& command, std::uint32_t clientID) override;
    void CmdPingRouter(const klhelper::BCommand& command) override;

    // The common path of buddy records for the OS session they belong to.
    void ReceivedCmdBuddy(const klhelper::CCommand& command, int osSession);

    // The split record's bytes waiting for their next piece.
    std::size_t GetPendingBytes() const { return m_Assembler.PendingBytes(); }

private:
    void RequestRouteBuddy(const klhelper::CCommand& command, bool encrypted);
    void DeliverRecord(klhelper::BCommand& record, int osSession);
    // A log request (type 31): true when it was handled here.
    bool ReceivedLogfileRequest(const klhelper::BCommand& record);
    void UploadLogFile(const klhelper::BCommand& request);
    std::uint64_t Number() const;

    const std::shared_ptr<KeepAliveChannelNeighbours> m_Neighbours;
    BuddyRecordAssembler m_Assembler;
};

}  // namespace klnetwork
