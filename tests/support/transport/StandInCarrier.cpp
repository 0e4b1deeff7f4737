#include "tests/support/transport/StandInCarrier.h"

#include "core/bytes/ValueSerialization.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/AsioLibError.h"
#include "transport/carriers/CarrierContainer.h"
#include "transport/carriers/CarrierDeactivationState.h"
#include "transport/connections/ConnectionContainer.h"
#include "transport/sessions/RemoteSession.h"

namespace kltest
{

StandInCarrier::StandInCarrier(const std::shared_ptr<klasiolib::RemoteSession>& session,
                               klasiolib::CarrierType type)
    : Carrier(session, session->GetStrand()), m_Type(type)
{
    SetConnectionContainer(std::make_shared<klasiolib::ConnectionContainer>(
        session->GetObjectNumber(), session->GetStrand()));
}

StandInCarrier::~StandInCarrier() = default;

std::shared_ptr<StandInCarrier> StandInCarrier::Create(
    const std::shared_ptr<klasiolib::RemoteSession>& session, klasiolib::CarrierType type)
{
    return std::make_shared<StandInCarrier>(session, type);
}

void StandInCarrier::Link(const std::shared_ptr<StandInCarrier>& a,
                          const std::shared_ptr<StandInCarrier>& b)
{
    a->m_Peer = b;
    b->m_Peer = a;
}

bool StandInCarrier::SendBuffer(const std::shared_ptr<klasiolib::ICmdBuffer>& /*buffer*/,
                                bool /*onlyFirst*/, std::vector<Handler> handlers)
{
    klasiolib::PostCompletions(handlers, boost::system::error_code());
    return true;
}

void StandInCarrier::SetHandlersOfLastCmd(Handler handler, Handler ackHandler)
{
    if (!m_Queue.empty())
    {
        m_Queue.back().handler = std::move(handler);
        m_Queue.back().ackHandler = std::move(ackHandler);
    }
}

bool StandInCarrier::QueueCmd(const klhelper::CCommand& command, Handler handler,
                              Handler ackHandler, bool pushFront)
{
    Queued queued{command, std::move(handler), std::move(ackHandler)};
    if (pushFront)
    {
        m_Queue.push_front(std::move(queued));
    }
    else
    {
        m_Queue.push_back(std::move(queued));
    }
    return true;
}

void StandInCarrier::FailSends(boost::system::error_code error)
{
    std::lock_guard<std::mutex> lock(m_FailMutex);
    m_FailError = error;
}

void StandInCarrier::SendCompleteQueue(bool /*onlyFirst*/)
{
    std::deque<Queued> taken;
    taken.swap(m_Queue);
    const auto peer = m_Peer.lock();
    boost::system::error_code fail;
    {
        std::lock_guard<std::mutex> lock(m_FailMutex);
        fail = m_FailError;
    }
    for (Queued& queued : taken)
    {
        if (fail)
        {
            klasiolib::PostCompletion(queued.handler, fail);
            klasiolib::PostCompletion(queued.ackHandler, fail);
            continue;
        }
        if (peer)
        {
            const auto session = peer->GetRemoteSession();
            auto command = std::make_shared<klhelper::CCommand>(std::move(queued.command));
            const klasiolib::CarrierType type = peer->GetCarrierType();
            session->GetStrand().Post([session, command, type]
                                      { session->ProcessCommand(*command, type); });
            ++m_Delivered;
        }
        klasiolib::PostCompletion(queued.handler, boost::system::error_code());
        klasiolib::PostCompletion(queued.ackHandler, boost::system::error_code());
    }
    Sending = false;
}

void StandInCarrier::FailAllSendOperations()
{
    const auto ending = klasiolib::error::make_error_code(klasiolib::error::remote_session_ending);
    for (Queued& queued : m_Queue)
    {
        klasiolib::PostCompletion(queued.handler, ending);
        klasiolib::PostCompletion(queued.ackHandler, ending);
    }
    m_Queue.clear();
}

void StandInCarrier::FillOwnCarrierDeactivationState(
    const std::shared_ptr<klasiolib::CarrierDeactivationState>& state,
    const std::function<void(std::shared_ptr<klasiolib::CarrierDeactivationState>)>& completion,
    const std::shared_ptr<klasiolib::IConnection>& connection)
{
    m_DeactivationRequested = true;
    if (m_HeartbeatLost)
    {
        state->SetHeartbeatMark(1);
        state->SetCreatorValue(true);
    }
    if (m_HoldDeactivation.exchange(false))
    {
        m_HeldState = state;
        m_HeldCompletion = completion;
        return;
    }
    Carrier::FillOwnCarrierDeactivationState(state, completion, connection);
}

void StandInCarrier::ReleaseDeactivation()
{
    auto self = std::static_pointer_cast<StandInCarrier>(shared_from_this());
    self->GetRemoteSession()->GetStrand().Post(
        [self]
        {
            if (self->m_HeldCompletion)
            {
                self->Carrier::FillOwnCarrierDeactivationState(
                    self->m_HeldState, std::move(self->m_HeldCompletion), nullptr);
                self->m_HeldCompletion = nullptr;
                self->m_HeldState.reset();
            }
        });
}

SwitchingHandler::SwitchingHandler(klasiolib::RemoteSession& session,
                                   std::shared_ptr<SwitchRecord> record)
    : IProcessCommandHandler(session), m_Record(std::move(record))
{
}

void SwitchingHandler::ProcessRoutedData(klhelper::CCommand& command,
                                         klasiolib::CarrierType carrierType)
{
    if (command.GetCommandType() == klhelper::CMD_UDP_FLUSHSENDBUFFER)
    {
        GetRemoteSession().ProcessRemoteDeactivationState(command,
                                                          klasiolib::CarrierType_UdpToPartner);
        return;
    }
    const std::uint32_t index =
        command.GetLength() >= 4 ? klhelper::ReadLE32(command.GetData()) : 0xFFFFFFFF;
    std::lock_guard<std::mutex> lock(m_Record->mutex);
    m_Record->arrivals.push_back({index, carrierType});
}

void SwitchingHandler::CmdCarrierSwitch(klhelper::CCommand& command,
                                        klasiolib::CarrierType /*carrierType*/,
                                        const AckPtr& /*ack*/)
{
    if (!m_Record->answerSwitch)
    {
        return;
    }
    if (const auto message = klasiolib::ReadCarrierSwitch(command))
    {
        GetRemoteSession().ProcessCarrierSwitch(*message);
    }
}

void SwitchingHandler::CmdMeetingControl(klhelper::CCommand& command,
                                         klasiolib::CarrierType carrierType, const AckPtr& /*ack*/)
{
    ProcessRoutedData(command, carrierType);
}

klasiolib::RemoteSessionFactories SwitchingFactories(std::shared_ptr<SwitchRecord> record)
{
    klasiolib::RemoteSessionFactories factories;
    factories.carrierProducers = record->producers;
    factories.commandHandler = [record](klasiolib::RemoteSession& session)
    {
        session.AddFeatureFlags(klasiolib::kFeatureCCmd2);
        return std::unique_ptr<klasiolib::IProcessCommandHandler>(
            new SwitchingHandler(session, record));
    };
    return factories;
}

}  // namespace kltest
