// The send path of a remote session: commands queued on its strand and
// written to the carrier each one selects; those that come during a carrier
// switch wait and go out in their order once it is over.
#include "transport/sessions/RemoteSession.h"

#include "core/io/IOStrandNative.h"
#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "transport/base/AsioLibError.h"
#include "transport/carriers/Carrier.h"

namespace klasiolib
{
namespace
{
bool WantsUdpToRouter(const klhelper::CCommand& command)
{
    return (command.GetPieceFlags() & klhelper::CCommand::kPiecePriority) != 0;
}

const wchar_t* WasText(bool set)
{
    return set ? L"was" : L"wasn't";
}
}  // namespace

void RemoteSession::DispatchOrPost(bool dispatch, std::function<void()> work)
{
    if (dispatch)
    {
        m_Strand.Dispatch(std::move(work));
    }
    else
    {
        m_Strand.Post(std::move(work));
    }
}

void RemoteSession::SendCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                            std::uint32_t carrierType)
{
    SendCmd(klhelper::CCommand(command), std::move(handler), std::move(ackHandler), carrierType);
}

void RemoteSession::SendCmd(klhelper::CCommand&& command, Handler handler, Handler ackHandler,
                            std::uint32_t carrierType)
{
    QueueCmd(true, std::move(command), std::move(handler), std::move(ackHandler), carrierType);
}

void RemoteSession::PostCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                            std::uint32_t carrierType)
{
    PostCmd(klhelper::CCommand(command), std::move(handler), std::move(ackHandler), carrierType);
}

void RemoteSession::PostCmd(klhelper::CCommand&& command, Handler handler, Handler ackHandler,
                            std::uint32_t carrierType)
{
    QueueCmd(false, std::move(command), std::move(handler), std::move(ackHandler), carrierType);
}

void RemoteSession::QueueCmd(bool dispatch, klhelper::CCommand&& command, Handler handler,
                             Handler ackHandler, std::uint32_t carrierType)
{
    auto work = [self = shared_from_this(),
                 shared = std::make_shared<klhelper::CCommand>(std::move(command)),
                 handler = std::move(handler), ackHandler = std::move(ackHandler),
                 carrierType]() mutable
    { self->SendCmdInternal(shared, std::move(handler), std::move(ackHandler), carrierType); };
    if (dispatch)
    {
        klhelper::DispatchUnwrapped(m_Strand, std::move(work));
    }
    else
    {
        klhelper::PostUnwrapped(m_Strand, std::move(work));
    }
}

void RemoteSession::SendCmds(const std::vector<klhelper::CCommand>& commands, Handler handler,
                             Handler ackHandler, std::uint32_t carrierType)
{
    SendCmds(std::vector<klhelper::CCommand>(commands), std::move(handler), std::move(ackHandler),
             carrierType);
}

void RemoteSession::SendCmds(std::vector<klhelper::CCommand>&& commands, Handler handler,
                             Handler ackHandler, std::uint32_t carrierType)
{
    auto shared = std::make_shared<std::vector<klhelper::CCommand>>(std::move(commands));
    auto self = shared_from_this();
    DispatchOrPost(true, [self, shared = std::move(shared), handler = std::move(handler),
                          ackHandler = std::move(ackHandler), carrierType]
                   { self->SendCmdsInternal(shared, handler, ackHandler, carrierType); });
}

void RemoteSession::SendSharedCmds(const std::vector<SharedCommand>& commands, Handler handler,
                                   Handler ackHandler, std::uint32_t carrierType)
{
    std::vector<klhelper::CCommand> copies;
    copies.reserve(commands.size());
    for (const SharedCommand& command : commands)
    {
        copies.push_back(*command);
    }
    SendCmds(std::move(copies), std::move(handler), std::move(ackHandler), carrierType);
}

void RemoteSession::PostCmds(std::vector<klhelper::CCommand>&& commands, Handler handler,
                             Handler ackHandler, std::uint32_t carrierType)
{
    auto shared = std::make_shared<std::vector<klhelper::CCommand>>(std::move(commands));
    auto self = shared_from_this();
    DispatchOrPost(false, [self, shared = std::move(shared), handler = std::move(handler),
                           ackHandler = std::move(ackHandler), carrierType]
                   { self->SendCmdsInternal(shared, handler, ackHandler, carrierType); });
}

void RemoteSession::SendCmdInternal(const CommandPtr& command, Handler handler, Handler ackHandler,
                                    std::uint32_t carrierType)
{
    const std::uint32_t selector =
        CarrierContainer::ResolveCarrierSelector(carrierType, WantsUdpToRouter(*command));
    std::shared_ptr<Carrier> carrier;
    try
    {
        carrier = m_Carriers.SelectCarrier(selector);
    }
    catch (const CarrierTransistioningException&)
    {
        PendingSend pending;
        pending.command = command;
        pending.handler = std::move(handler);
        pending.ackHandler = std::move(ackHandler);
        pending.selector = carrierType;
        m_PendingSends.push_back(std::move(pending));
        return;
    }
    if (!carrier)
    {
        HandleMissingCarrier(selector, handler, ackHandler);
        return;
    }
    carrier->SendCmdInternal(command, std::move(handler), std::move(ackHandler));
}

void RemoteSession::SendCmdsInternal(const CommandsPtr& commands, Handler handler,
                                     Handler ackHandler, std::uint32_t carrierType)
{
    if (carrierType != CarrierSelector_CurrentCarrierForCommand)
    {
        SendCmdsToCarrier(commands, 0, commands->size(), carrierType, std::move(handler),
                          std::move(ackHandler));
        return;
    }
    if (commands->empty())
    {
        klhelper::Log(klhelper::LogFormat(L"RemoteSession::SendCmdsInternal: called with empty cmd "
                                          L"vector! handler %1% set, ackHandler %2% set") %
                          WasText(static_cast<bool>(handler)) %
                          WasText(static_cast<bool>(ackHandler)),
                      klhelper::LogLevelWarning);
        const boost::system::error_code success;
        PostCompletion(handler, success);
        PostCompletion(ackHandler, success);
        return;
    }
    const bool lastFlagged = WantsUdpToRouter(commands->back());
    const auto split = std::stable_partition(commands->begin(), commands->end(),
                                             [](const klhelper::CCommand& command)
                                             { return !WantsUdpToRouter(command); });
    const auto unflagged = static_cast<std::size_t>(split - commands->begin());
    if (unflagged < commands->size())
    {
        SendCmdsToCarrier(commands, unflagged, commands->size(),
                          CarrierSelector_UdpToRouterOrCurrent,
                          lastFlagged ? std::move(handler) : Handler(), nullptr);
    }
    if (unflagged > 0)
    {
        SendCmdsToCarrier(commands, 0, unflagged, CarrierSelector_CurrentCarrier,
                          lastFlagged ? Handler() : std::move(handler), std::move(ackHandler));
    }
    else if (ackHandler)
    {
        // No group for the current carrier carries it: the acknowledgement
        // cannot come, which its owner hears like a partner without
        // acknowledgements.
        PostCompletion(ackHandler, error::make_error_code(error::ack_handler_not_supported));
    }
}

void RemoteSession::SendCmdsToCarrier(const CommandsPtr& commands, std::size_t first,
                                      std::size_t last, std::uint32_t selector, Handler handler,
                                      Handler ackHandler)
{
    std::shared_ptr<Carrier> carrier;
    try
    {
        carrier = m_Carriers.SelectCarrier(selector);
    }
    catch (const CarrierTransistioningException&)
    {
        PendingSend pending;
        pending.commands = commands;
        pending.first = first;
        pending.last = last;
        pending.handler = std::move(handler);
        pending.ackHandler = std::move(ackHandler);
        pending.selector = selector;
        m_PendingSends.push_back(std::move(pending));
        return;
    }
    if (!carrier)
    {
        HandleMissingCarrier(selector, handler, ackHandler);
        return;
    }
    carrier->SendCmdsInternal(commands, first, last, std::move(handler), std::move(ackHandler));
}

void RemoteSession::HandleMissingCarrier(std::uint32_t selector, Handler& handler,
                                         Handler& ackHandler)
{
    klhelper::Log(klhelper::LogFormat(L"RemoteSession[%1%]::HandleMissingCarrier(): Carrier %2% is "
                                      L"null!") %
                      m_ObjectNumber % selector,
                  klhelper::LogLevelWarning);
    const auto code = error::make_error_code(error::carrier_missing);
    PostCompletion(handler, code);
    PostCompletion(ackHandler, code);
}

void RemoteSession::ResumeSending()
{
    // On the strand at once: a send that arrives right after the switch must
    // not overtake the ones that waited for it.
    auto self = shared_from_this();
    m_Strand.Dispatch([self] { self->ResumeSendingInternal(); });
}

void RemoteSession::ResumeSendingInternal()
{
    // Each waiting request goes out once, in the order it came; a new switch
    // stops the replay, and the rest waits for that one.
    while (!m_PendingSends.empty() &&
           m_Carriers.GetCurrentCarrierType() != CarrierSelector_Transitioning)
    {
        PendingSend pending = std::move(m_PendingSends.front());
        m_PendingSends.pop_front();
        if (pending.command)
        {
            SendCmdInternal(pending.command, std::move(pending.handler),
                            std::move(pending.ackHandler), pending.selector);
        }
        else
        {
            SendCmdsToCarrier(pending.commands, pending.first, pending.last, pending.selector,
                              std::move(pending.handler), std::move(pending.ackHandler));
        }
    }
}

}  // namespace klasiolib
