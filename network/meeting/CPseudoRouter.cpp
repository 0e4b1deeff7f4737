#include "network/meeting/CPseudoRouter.h"

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/CParticipantPseudoRouter.h"
#include "network/meeting/CPseudoSender.h"
#include "network/meeting/CStreamSendHandler.h"
#include "transport/base/AsioLibError.h"
#include "transport/router/meeting/CParticipantRouter.h"
#include "transport/router/meeting/CPriorizedCommandFactory.h"

namespace klnetwork
{
namespace
{
constexpr std::uint8_t kPrAuthenticationClass = 8;
constexpr std::uint8_t kPrTypeOrganizer = 14;
constexpr std::uint8_t kPrParamOrganizer = 100;
constexpr std::uint8_t kPrParamLocalUser = 101;
// Meeting-authentication commands go with the directed priority, the rest
// with the ordinary one.
constexpr std::uint32_t kPrAuthenticationPriority = 1;
constexpr std::uint32_t kPrSessionPriority = 1003;

// What the network side takes: meeting commands, data-stream packets and
// meeting authentication.
bool PrIsRelayed(std::uint16_t type)
{
    return type == klhelper::CMD_MEETING_CONTROL || type == klhelper::CMD_DATA_STREAM ||
           type == klhelper::CMD_MEETING_AUTHENTICATION;
}
}  // namespace

CPseudoRoutingSession::CPseudoRoutingSession(
    klasiolib::MeetingControlMode mode, std::uint32_t ownerId,
    std::shared_ptr<klasiolib::IStreamWriterFactory> writerFactory,
    std::shared_ptr<klasiolib::IStreamReaderFactory> readerFactory,
    std::shared_ptr<klasiolib::IParticipantRouterFactory> routerFactory,
    std::shared_ptr<klasiolib::CPriorizedCommandFactory> commandFactory, std::uint32_t meetingKind,
    std::shared_ptr<CPseudoSender> loopback, std::shared_ptr<CPseudoSender> relay)
    : CMeetingControl(mode, ownerId, std::move(writerFactory), std::move(readerFactory),
                      std::move(routerFactory), std::move(commandFactory), meetingKind),
      m_loopback(std::move(loopback)),
      m_relay(std::move(relay))
{
}

std::wstring CPseudoRoutingSession::GetConnectionInfo(
    const std::shared_ptr<klasiolib::IRemoteSender>& sender)
{
    const auto pseudo = std::dynamic_pointer_cast<CPseudoSender>(sender);
    return pseudo ? pseudo->Describe() : std::wstring();
}

void CPseudoRoutingSession::OnOrganizerAppointed(
    const std::shared_ptr<klasiolib::CParticipantRouter>& router)
{
    if (!router || !m_relay)
    {
        return;
    }
    klhelper::BCommand command(kPrTypeOrganizer, kPrAuthenticationClass, nullptr);
    const std::uint8_t organizer = router->IsOrganizer() ? 1 : 0;
    const std::uint8_t local = router->GetRemoteSession() == m_loopback ? 1 : 0;
    command.AddParam(kPrParamOrganizer, &organizer, 1);
    command.AddParam(kPrParamLocalUser, &local, 1);
    m_relay->SendCmd(klasiolib::MakeMeetingAuthenticationCommand(command), {}, {},
                     kPrAuthenticationPriority);
}

CPseudoRouter::CPseudoRouter(std::uint64_t logNumber, LoopbackSender loopback, RelaySender relay,
                             SessionEnder endSession, ConnectionInfo connectionInfo,
                             CarrierPin pinCarrier)
    : m_logNumber(logNumber),
      m_gate(std::make_shared<LoopbackGate>(std::move(loopback))),
      m_loopback(std::make_shared<CPseudoSender>(
          logNumber, L"local",
          [gate = m_gate](const klhelper::CCommand& command, klasiolib::CompletionHandler sent,
                          klasiolib::CompletionHandler acknowledged)
          {
              // Posted: this side's client takes the command outside the
              // meeting control's lock, in the order it was sent.
              klasiolib::PostWork(
                  [gate, command, sent = std::move(sent),
                   acknowledged = std::move(acknowledged)]() mutable
                  {
                      gate->Deliver(command);
                      klasiolib::PostCompletion(sent, boost::system::error_code());
                      klasiolib::PostCompletion(acknowledged, boost::system::error_code());
                  });
          },
          nullptr, connectionInfo)),
      m_relay(std::make_shared<CPseudoSender>(
          logNumber, L"network",
          [relay](const klhelper::CCommand& command, klasiolib::CompletionHandler sent,
                  klasiolib::CompletionHandler acknowledged)
          {
              if (relay && PrIsRelayed(command.GetCommandType()))
              {
                  relay(command, std::move(sent), std::move(acknowledged));
                  return;
              }
              if (relay)
              {
                  klhelper::Log(klhelper::LogFormat(L"CRelaySender::SendInternal(): Unexpected "
                                                    L"Command %1%") %
                                    klhelper::CommandToString(
                                        static_cast<std::int16_t>(command.GetCommandType())),
                                klhelper::LogLevelCritical);
              }
              // Nothing goes out: each handler still hears so, once.
              const auto failed =
                  klasiolib::error::make_error_code(klasiolib::error::no_gateway_session);
              klasiolib::PostCompletion(sent, failed);
              klasiolib::PostCompletion(acknowledged, failed);
          },
          std::move(endSession), connectionInfo)),
      m_pinCarrier(std::move(pinCarrier))
{
}

CPseudoRouter::~CPseudoRouter()
{
    Close();
}

void CPseudoRouter::Close()
{
    m_gate->Close();
}

void CPseudoRouter::LoopbackGate::Deliver(const klhelper::CCommand& command)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A copy: the delivery may close the gate.
    const LoopbackSender deliver = sender;
    if (deliver)
    {
        deliver(command);
    }
}

void CPseudoRouter::LoopbackGate::Close()
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    sender = nullptr;
}

bool CPseudoRouter::IsActive() const
{
    if (m_queuing.load())
    {
        return true;
    }
    const auto session = GetPseudoRoutingSession();
    return session && session->GetMode() == klasiolib::ModeActive;
}

void CPseudoRouter::Start(std::uint32_t ownerId, std::uint32_t meetingKind)
{
    auto session = std::make_shared<CPseudoRoutingSession>(
        klasiolib::ModeActive, ownerId, std::make_shared<klasiolib::CDirectStreamWriterFactory>(),
        std::make_shared<klasiolib::CDirectStreamReaderFactory>(),
        std::make_shared<CParticipantPseudoRouterFactory>(),
        std::make_shared<klasiolib::CPriorizedCommandFactory>(), meetingKind, m_loopback, m_relay);
    const auto handler =
        std::make_shared<CStreamSendHandler>(std::weak_ptr<CPseudoRouter>(shared_from_this()));
    session->SetCommitHandler(handler);
    session->SetPseudoRouted(true);
    // The participants still hold the streams of a session this one
    // replaces: a repeated ID would be refused at their side and, under the
    // same meeting key, repeat the packets' IVs.
    if (const auto replaced = GetPseudoRoutingSession())
    {
        session->ContinueStreamIDsAfter(replaced->GetLastStreamID());
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_session = std::move(session);
        m_commitHandler = handler;
    }
    klhelper::Log(klhelper::LogFormat(L"CPseudoRouter[%1%]::Start(): client %2%, mode %3%") %
                      m_logNumber % ownerId % meetingKind,
                  klhelper::LogLevelInfo);
    FlushQueue();
}

std::vector<klhelper::CCommand> CPseudoRouter::StopHolding()
{
    std::vector<klhelper::CCommand> partners;
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queuing = false;
    for (HeldCommand& held : m_queue)
    {
        if (held.sender == m_relay)
        {
            partners.push_back(std::move(held.command));
        }
    }
    m_queue.clear();
    m_heldBytes = 0;
    m_dropping = false;
    return partners;
}

void CPseudoRouter::QueueOrExecute(const klhelper::CCommand& command,
                                   const std::shared_ptr<CPseudoSender>& sender, Completion sent,
                                   Completion acknowledged)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (!m_queuing.load())
    {
        ExecuteCommand(command, sender, {}, {});
        return;
    }
    const std::size_t length = command.GetLength();
    if (m_queue.size() < kMaxHeldCommands && length <= kMaxHeldBytes - m_heldBytes)
    {
        m_queue.push_back(HeldCommand{command, sender});
        m_heldBytes += length;
        m_dropping = false;
    }
    else if (!m_dropping)
    {
        m_dropping = true;
        klhelper::Log(klhelper::LogFormat(L"CPseudoRouter[%1%]::QueueOrExecute(): %2% commands "
                                          L"of %3% bytes are held, further commands are "
                                          L"dropped") %
                          m_logNumber % m_queue.size() % m_heldBytes,
                      klhelper::LogLevelError);
    }
    if (sender == m_loopback)
    {
        m_relay->SendCmd(command, std::move(sent), std::move(acknowledged), kPrSessionPriority);
    }
}

void CPseudoRouter::FlushQueue()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    while (!m_queue.empty())
    {
        std::vector<HeldCommand> batch;
        batch.swap(m_queue);
        m_heldBytes = 0;
        m_dropping = false;
        lock.unlock();
        for (const HeldCommand& held : batch)
        {
            ExecuteCommand(held.command, held.sender, {}, {});
        }
        lock.lock();
    }
    m_queuing = false;
}

std::shared_ptr<CPseudoRoutingSession> CPseudoRouter::GetPseudoRoutingSession() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_session;
}

void CPseudoRouter::HandOverToRouter()
{
    if (m_pinCarrier)
    {
        const auto self = shared_from_this();
        if (m_pinCarrier([self](bool switched) { self->SendConfigToRouter(switched); }))
        {
            return;
        }
    }
    SendConfigToRouter(true);
}

void CPseudoRouter::SendConfigToRouter(bool carrierSwitched)
{
    klhelper::Log(L"CPseudoRouter: send MeetingControl to router", klhelper::LogLevelInfo);
    if (!carrierSwitched)
    {
        klhelper::Log(L"CPseudoRouter::SendConfigToRouter: carrier switch failed!",
                      klhelper::LogLevelCritical);
    }
    std::shared_ptr<CStreamSendHandler> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handler = m_commitHandler.lock();
    }
    if (!handler)
    {
        klhelper::Log(L"CPseudoRouter::SendConfigToRouter: commit handler is NULL!",
                      klhelper::LogLevelCritical);
        return;
    }
    handler->SendMeetingConfiguration(m_loopback, m_relay);
}

void CPseudoRouter::MeetingControlSent()
{
    klhelper::Log(L"CPseudoRouter: MeetingControl was sent to router", klhelper::LogLevelInfo);
}

void CPseudoRouter::SendFromLocal(const klhelper::CCommand& command, Completion sent,
                                  Completion acknowledged)
{
    if (m_queuing.load())
    {
        QueueOrExecute(command, m_loopback, std::move(sent), std::move(acknowledged));
        return;
    }
    ExecuteCommand(command, m_loopback, std::move(sent), std::move(acknowledged));
}

void CPseudoRouter::ReceiveFromRemote(const klhelper::CCommand& command)
{
    if (m_queuing.load())
    {
        QueueOrExecute(command, m_relay, {}, {});
        return;
    }
    ExecuteCommand(command, m_relay, {}, {});
}

void CPseudoRouter::ExecuteCommand(const klhelper::CCommand& command,
                                   const std::shared_ptr<CPseudoSender>& sender, Completion sent,
                                   Completion acknowledged)
{
    const auto session = GetPseudoRoutingSession();
    if (!session)
    {
        klasiolib::PostCompletion(sent, boost::system::error_code());
        klasiolib::PostCompletion(acknowledged, boost::system::error_code());
        return;
    }
    switch (command.GetCommandType())
    {
        case klhelper::CMD_DATA_STREAM:
            session->CmdDataStream(command, sender, false, std::move(sent),
                                   std::move(acknowledged));
            return;
        case klhelper::CMD_MEETING_CONTROL:
        {
            std::shared_ptr<klasiolib::IRemoteSender> forwarder;
            session->CmdMeetingControl(command, sender, &forwarder, false, std::move(sent),
                                       std::move(acknowledged));
            return;
        }
        default:
            klhelper::Log(
                klhelper::LogFormat(L"CPseudoRouter::ExecuteCommand: unexpected "
                                    L"command %1%") %
                    klhelper::CommandToString(static_cast<std::int16_t>(command.GetCommandType())),
                klhelper::LogLevelError);
            return;
    }
}

}  // namespace klnetwork
