#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "transport/carriers/CarrierActivators.h"

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

class Carrier;
class RemoteSession;

// Makes one further carrier for a session on request (the UDP producers
// drive a UDP connection set-up) and reports one production result, the new
// carrier or none with the activator to run on it, and later that it
// finished. The session's producer container keeps it until then.
//
// Threads: the callbacks may come from the producer's own strand; each runs
// at most once. StopOnce calls Stop once, from any thread.
class CarrierProducer : public std::enable_shared_from_this<CarrierProducer>
{
public:
    struct ProductionResult
    {
        std::uint32_t type = 0;
        std::shared_ptr<Carrier> carrier;
        CarrierActivator activator;
    };
    using ProductionCallback = std::function<void(const ProductionResult&)>;
    using FinishedCallback = std::function<void(std::uint32_t type)>;

    CarrierProducer(std::shared_ptr<RemoteSession> session, ProductionCallback production,
                    FinishedCallback finished);
    virtual ~CarrierProducer();
    CarrierProducer(const CarrierProducer&) = delete;
    CarrierProducer& operator=(const CarrierProducer&) = delete;

    virtual void ProcessCommand(const klhelper::CCommand& command) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;

    void StopOnce();

protected:
    void Produced(std::uint32_t type, std::shared_ptr<Carrier> carrier, CarrierActivator activator);
    void ProductionFinished(std::uint32_t type);
    const std::shared_ptr<RemoteSession>& GetSession() const { return m_Session; }

private:
    const std::shared_ptr<RemoteSession> m_Session;
    std::mutex m_CallbackMutex;
    ProductionCallback m_ProductionCallback;
    FinishedCallback m_FinishedCallback;
    std::atomic<bool> m_Stopped{false};
};

}  // namespace klasiolib
