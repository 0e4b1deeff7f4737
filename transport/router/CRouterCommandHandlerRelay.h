#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "transport/router/CRCmdAck.h"
#include "transport/router/CRouterCommandHandlerBase.h"
#include "transport/sessions/SessionTypes.h"

namespace klasiolib
{

class IProcessCommandHandler;
class RemoteSession;
struct RouterBCommand;

// The router-command relay of one command handler: it takes every
// CMD_ROUTERCMD chunk its session receives. Chunks are accepted only from an
// outgoing keep-alive session (the servers vouch for the sender); elsewhere
// they count as coming from an offline client and are dropped. A chunk for
// this machine (IsForMe) is reassembled, and the complete command goes back
// to the command handler, with an acknowledgement object when the originator
// asked for one (it reports 6, "not handled", unless a receiver completes
// it). A chunk for anyone else finds no route here and is refused with a
// no-route report when its originator asked for that.
//
// The base takes nothing as its own: the network side installs a relay that
// knows this machine's ID.
//
// Threads: the handler's (its session's strand), one chunk at a time. The
// relay lives exactly as long as its handler.
class CRouterCommandHandlerRelay : public CRouterCommandHandlerBase
{
public:
    static constexpr std::chrono::seconds kControlCommandTimeout{12};

    explicit CRouterCommandHandlerRelay(IProcessCommandHandler& handler);
    ~CRouterCommandHandlerRelay() override;

    // One chunk of at least 24 bytes (the handler checked it) with its header;
    // the context (the carrier type it came on) is passed on unchanged.
    void ReceivedRouterCmd(const klhelper::CCommand& chunk, CarrierType context,
                           const klhelper::tRouterCmd& header);

    // The acknowledgement control command (class 11, type 1) for the command
    // that `header` was the last chunk of, to its originator. Bound into the
    // acknowledgement objects; needs no relay object.
    static void SendAck(const klhelper::CRCmdAck::TContent& content,
                        const klhelper::tRouterCmd& header, const SendHelperPtr& helper);
    // The no-route report (class 11, type 2), only when the header asks for it.
    static void SendNoRoute(const klhelper::tRouterCmd& header, const SendHelperPtr& helper);

    // The process-wide count of chunks from offline senders (every tenth is
    // logged).
    static std::uint64_t GetOfflineSenderCount();

protected:
    virtual bool IsSenderOnline(std::uint32_t senderID);
    virtual void ProcessBCommand(RouterBCommand& command);
    virtual bool IsForMe(std::uint32_t targetID, std::uint32_t senderID);
    virtual void HandleRelayRCmdNoRoutesSendNoRoute(const klhelper::tRouterCmd& header,
                                                    std::vector<klhelper::CCommand>& chunks,
                                                    const SendHelperPtr& helper);
    virtual void ForwardToKeepAliveChannel(const klhelper::tRouterCmd& header,
                                           std::vector<klhelper::CCommand>& chunks,
                                           const SendHelperPtr& helper);
    virtual bool IsOutgoingKeepAliveSession() const;
    virtual SendHelperPtr GetSendHelper() { return nullptr; }

    std::vector<std::uint64_t> GetRoutes(std::uint32_t targetID) override;
    void HandleNoRoute(const klhelper::tRouterCmd& lastHeader,
                       std::vector<klhelper::CCommand>& chunks,
                       const SendHelperPtr& helper) override;

    IProcessCommandHandler& GetHandler() const { return m_Handler; }
    RemoteSession& GetSession() const;

private:
    void ProcessRouterCmd(const klhelper::CCommand& chunk, CarrierType context,
                          const klhelper::tRouterCmd& header, const SendHelperPtr& helper);
    // The completed command's content, by its kind, to the handler.
    void DeliverRouterCmdContent(CarrierType context, const klhelper::tRouterCmd& header,
                                 const klhelper::RCmdAckPtr& ack);
    void LogDeserializeFailure(const klhelper::tRouterCmd& header, const wchar_t* what);
    void RelayRouterCmd(const klhelper::CCommand& chunk, const klhelper::tRouterCmd& header,
                        const SendHelperPtr& helper);

    IProcessCommandHandler& m_Handler;
};

// The process-wide maker of relays: every command handler asks it for its
// relay when it is constructed. Empty until the network start-up installs
// one (a handler made before has no relay). Any thread.
class CRouterCommandHandlerRelayFactory
{
public:
    virtual ~CRouterCommandHandlerRelayFactory() = default;
    virtual std::unique_ptr<CRouterCommandHandlerRelay> CreateRelay(
        IProcessCommandHandler& handler) = 0;

    static std::shared_ptr<CRouterCommandHandlerRelayFactory> GetInstance();
    // Replaces (and releases) an installed factory; none uninstalls.
    static void Install(std::shared_ptr<CRouterCommandHandlerRelayFactory> factory);
};

}  // namespace klasiolib
