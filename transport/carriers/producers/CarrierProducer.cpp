#include "transport/carriers/producers/CarrierProducer.h"

#include "transport/carriers/Carrier.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{

CarrierProducer::CarrierProducer(std::shared_ptr<RemoteSession> session,
                                 ProductionCallback production, FinishedCallback finished)
    : m_Session(std::move(session)),
      m_ProductionCallback(std::move(production)),
      m_FinishedCallback(std::move(finished))
{
}

CarrierProducer::~CarrierProducer() = default;

void CarrierProducer::StopOnce()
{
    if (!m_Stopped.exchange(true))
    {
        Stop();
    }
}

void CarrierProducer::Produced(std::uint32_t type, std::shared_ptr<Carrier> carrier,
                               CarrierActivator activator)
{
    ProductionCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_CallbackMutex);
        callback.swap(m_ProductionCallback);
    }
    if (callback)
    {
        callback(ProductionResult{type, std::move(carrier), std::move(activator)});
    }
}

void CarrierProducer::ProductionFinished(std::uint32_t type)
{
    FinishedCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_CallbackMutex);
        callback.swap(m_FinishedCallback);
    }
    if (callback)
    {
        callback(type);
    }
}

}  // namespace klasiolib
