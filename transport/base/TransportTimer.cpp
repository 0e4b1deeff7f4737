#include "transport/base/TransportTimer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/error.hpp>

#include "core/errors/CException.h"
#include "core/io/CIOService.h"
#include "core/io/IOStrandNative.h"
#include "transport/base/TransportClock.h"

namespace klasiolib
{
namespace detail
{
// Once tests move the clock, a waiting timer wakes at least this often to
// compare its expiry with the moved clock.
constexpr std::chrono::milliseconds kTestPollInterval{5};

struct TransportWaitTraits
{
    static TransportClock::duration to_wait_duration(const TransportClock::duration& d)
    {
        if (TransportClock::IsAdvancedByTests())
        {
            return std::min<TransportClock::duration>(d, kTestPollInterval);
        }
        return d;
    }
    static TransportClock::duration to_wait_duration(const TransportClock::time_point& t)
    {
        return to_wait_duration(t - TransportClock::now());
    }
};

using AsioTransportTimer = boost::asio::basic_waitable_timer<TransportClock, TransportWaitTraits>;
}  // namespace detail

namespace
{
boost::asio::io_context& TimerService()
{
    boost::asio::io_context* service = klhelper::CIOService::Instance();
    if (!service)
    {
        throw klhelper::CException("TransportTimer: the I/O service has been destroyed");
    }
    return *service;
}
}  // namespace

struct TransportTimer::Native
{
    explicit Native(klhelper::IOStrand& owner) : strand(owner), timer(TimerService()) {}

    klhelper::IOStrand& strand;
    detail::AsioTransportTimer timer;
    // Counts every Start, Cancel and the destruction. A wait that expired
    // just before one of them has its completion queued already, and asio
    // delivers it as a success; the count turns it into the abort it is.
    const std::shared_ptr<std::atomic<std::uint64_t>> generation =
        std::make_shared<std::atomic<std::uint64_t>>(0);
};

TransportTimer::TransportTimer(klhelper::IOStrand& strand)
    : m_native(std::make_unique<Native>(strand))
{
}

TransportTimer::~TransportTimer()
{
    ++*m_native->generation;
}

void TransportTimer::Start(std::chrono::microseconds after, Handler handler)
{
    const std::uint64_t wait = ++*m_native->generation;
    m_native->timer.expires_after(after);
    m_native->timer.async_wait(boost::asio::bind_executor(
        m_native->strand.GetNative().strand,
        [generation = m_native->generation, wait,
         handler = std::move(handler)](const boost::system::error_code& error)
        {
            if (!error && generation->load() != wait)
            {
                handler(boost::asio::error::operation_aborted);
                return;
            }
            handler(error);
        }));
}

void TransportTimer::Cancel()
{
    ++*m_native->generation;
    m_native->timer.cancel();
}

}  // namespace klasiolib
