#include "transport/carriers/producers/CarrierProducerContainer.h"

#include "core/logging/Logging.h"
#include "core/net/ConnectionKindNames.h"
#include "core/wire/CCommand.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{
CarrierProducerContainer::CarrierProducerContainer(RemoteSession& session) : m_Session(session) {}

CarrierProducerContainer::~CarrierProducerContainer() = default;

void CarrierProducerContainer::RequestNewCarrier(std::uint32_t type, bool onOwnInitiative,
                                                 Requester requester)
{
    if (type >= kCarrierSlotCount)
    {
        if (requester)
        {
            requester(type, nullptr, NoOpCarrierActivator());
        }
        return;
    }
    if (m_Entries[type].producer)
    {
        klhelper::Log(klhelper::LogFormat(L"CarrierContainer::RequestNewCarrier: duplicate request "
                                          L"for carrier %1%") %
                          type,
                      klhelper::LogLevelWarning);
        return;
    }
    std::shared_ptr<CarrierProducer> producer = CreateCarrierProducer(type, onOwnInitiative);
    if (!producer)
    {
        if (requester)
        {
            requester(type, nullptr, NoOpCarrierActivator());
        }
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CarrierProducerContainer[%1%]: Request new %2% carrier") %
                      m_Session.GetObjectNumber() % klhelper::RouteTypeToString(type),
                  klhelper::LogLevelVerbose);
    m_Entries[type] = Entry{std::move(producer), std::move(requester)};
}

std::shared_ptr<CarrierProducer> CarrierProducerContainer::CreateCarrierProducer(
    std::uint32_t type, bool /*onOwnInitiative*/)
{
    klhelper::Log(
        klhelper::LogFormat(L"CarrierContainer::CreateCarrierProducer: carrier %1% cannot "
                            L"be requested") %
            type,
        klhelper::LogLevelWarning);
    return nullptr;
}

void CarrierProducerContainer::ProcessCommandInternal(const klhelper::CCommand& /*command*/) {}

void CarrierProducerContainer::ProcessCommand(const klhelper::CCommand& command)
{
    auto copy = std::make_shared<klhelper::CCommand>(command);
    auto session = m_Session.shared_from_this();
    m_Session.GetStrand().Dispatch([this, session, copy] { ProcessCommandInternal(*copy); });
}

CarrierProducer::ProductionCallback CarrierProducerContainer::MakeProductionCallback()
{
    return [this](const CarrierProducer::ProductionResult& result)
    { HandleProductionResult(result); };
}

CarrierProducer::FinishedCallback CarrierProducerContainer::MakeFinishedCallback()
{
    return [this](std::uint32_t type) { HandleProducerFinished(type); };
}

void CarrierProducerContainer::HandleProductionResult(
    const CarrierProducer::ProductionResult& result)
{
    // The producer holds the session, so the container is there to post to.
    auto session = m_Session.shared_from_this();
    m_Session.GetStrand().Post(
        [this, session, result]
        {
            if (result.type >= kCarrierSlotCount)
            {
                return;
            }
            Requester requester = std::move(m_Entries[result.type].requester);
            m_Entries[result.type].requester = nullptr;
            if (requester)
            {
                requester(result.type, result.carrier, result.activator);
            }
        });
}

void CarrierProducerContainer::HandleProducerFinished(std::uint32_t type)
{
    auto session = m_Session.shared_from_this();
    m_Session.GetStrand().Post(
        [this, session, type]
        {
            if (type >= kCarrierSlotCount)
            {
                return;
            }
            Entry entry = std::move(m_Entries[type]);
            m_Entries[type] = Entry();
            if (entry.producer)
            {
                entry.producer->StopOnce();
            }
        });
}

void CarrierProducerContainer::StopAllProducers()
{
    // Released as well: a producer holds the session.
    std::array<Entry, 4> entries;
    entries.swap(m_Entries);
    for (Entry& entry : entries)
    {
        if (entry.producer)
        {
            entry.producer->StopOnce();
        }
    }
}

CarrierProducerContainer::Entry& CarrierProducerContainer::EnsureProducer(std::uint32_t type)
{
    if (type < kCarrierSlotCount && !m_Entries[type].producer)
    {
        m_Session.RequestNewCarrierInternal(type, false);
    }
    return m_Entries[type < kCarrierSlotCount ? type : 0];
}

}  // namespace klasiolib
