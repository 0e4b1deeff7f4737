#include "transport/udp/carrier/Heartbeat.h"

#include <boost/asio/error.hpp>

#include "core/logging/Logging.h"
#include "transport/base/TransportClock.h"
#include "transport/base/TransportTimer.h"

namespace klasiolib
{

Heartbeat::Heartbeat() : m_Timer(std::make_unique<TransportTimer>(m_Strand)) {}

Heartbeat::~Heartbeat()
{
    Stop();
}

std::uint32_t Heartbeat::NowTick()
{
    return static_cast<std::uint32_t>(TransportClock::NowMilliseconds());
}

void Heartbeat::SetFunctions(std::function<void()> send, std::function<void()> lost)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_SendFunction = std::move(send);
    m_LostFunction = std::move(lost);
}

void Heartbeat::Start()
{
    if (m_Started.exchange(true))
    {
        return;
    }
    m_LastReceived.store(NowTick());
    std::weak_ptr<Heartbeat> weak = shared_from_this();
    // The timer belongs to the heartbeat's strand.
    m_Strand.Post(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->ScheduleTimer();
            }
        });
}

void Heartbeat::ScheduleTimer()
{
    auto self = shared_from_this();
    std::lock_guard<std::mutex> lock(m_TimerMutex);
    if (m_Timer)
    {
        m_Timer->Start(kPeriod,
                       [self](const boost::system::error_code& error) { self->OnTimer(error); });
    }
}

void Heartbeat::OnTimer(const boost::system::error_code& error)
{
    if (error == boost::asio::error::operation_aborted)
    {
        return;
    }
    std::function<void()> send;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        send = m_SendFunction;
    }
    if (send)
    {
        send();
    }
    const std::uint32_t elapsed = NowTick() - m_LastReceived.load();
    if (elapsed < kLossThresholdMs)
    {
        ScheduleTimer();
        return;
    }
    klhelper::Log(L"Lost UDP heartbeat!", klhelper::LogLevelWarning);
    m_Lost.store(true);
    std::function<void()> lost;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        lost = m_LostFunction;
    }
    if (lost)
    {
        lost();
    }
}

void Heartbeat::Received()
{
    m_LastReceived.store(NowTick());
}

void Heartbeat::Stop()
{
    {
        // A tick already running finds no timer to re-arm.
        std::lock_guard<std::mutex> lock(m_TimerMutex);
        if (m_Timer)
        {
            m_Timer->Cancel();
            m_Timer.reset();
        }
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_SendFunction = nullptr;
    m_LostFunction = nullptr;
}

}  // namespace klasiolib
