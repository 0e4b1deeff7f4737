#include "network/routerclock/KLRouterClock.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include <boost/asio/error.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/system/error_code.hpp>

#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "network/keepalive/CKeepAliveClient.h"
#include "network/routerclock/RouterTimeKeeper.h"
#include "settings/network/DurationTimer.h"
#include "settings/store/ISettings.h"
#include "transport/base/TransportTimer.h"
#include "transport/router/RouterCmd.h"

namespace klnetwork
{
namespace
{

using klhelper::Log;
using klhelper::LogFormat;

constexpr std::uint8_t kRouterTimeClass = 11;
constexpr std::uint8_t kRouterTimeType = 3;
constexpr std::uint8_t kParamRouterTime = 1;
const wchar_t* const kRouterClockLoginKey = L"Is_Logged_In";

// The keeper's ticks are the duration clock's; what it forwards is the
// clock's wrap reserve, which bounds the next request.
class DurationTickSource : public klshared::IRouterTimeSource
{
public:
    explicit DurationTickSource(std::shared_ptr<klclientbase::IDurationTimer> clock)
        : m_clock(std::move(clock))
    {
    }
    std::uint32_t GetTickCount() override
    {
        return static_cast<std::uint32_t>(m_clock->GetMilliseconds());
    }
    std::uint64_t GetSourceValue() override { return m_clock->GetMillisecondsUntilWrap(); }

private:
    const std::shared_ptr<klclientbase::IDurationTimer> m_clock;
};

// "YYYYMMDDTHHMMSS[.fraction]": the date before the first "T", the time
// after it. Throws for anything else.
boost::posix_time::ptime ParseRouterTime(const std::string& text)
{
    const std::size_t split = text.find('T');
    const std::string date = text.substr(0, split);
    const std::string time = split == std::string::npos ? std::string() : text.substr(split + 1);
    return boost::posix_time::from_iso_string(date + "T" + time);
}

}  // namespace

struct KLRouterClock::Signals
{
    boost::signals2::signal<void(const std::wstring&)> timeReceived;
};

KLRouterClock::KLRouterClock(std::shared_ptr<klclientbase::IDurationTimer> durationClock,
                             std::shared_ptr<klhelper::ISettings> settings, Sender sender,
                             std::chrono::seconds answerTimeout)
    : m_durationClock(std::move(durationClock)),
      m_settings(std::move(settings)),
      m_sender(std::move(sender)),
      m_answerTimeout(answerTimeout),
      m_strand(std::make_unique<klhelper::IOStrand>()),
      m_requestTimer(std::make_unique<klasiolib::TransportTimer>(*m_strand)),
      m_retryTimer(std::make_unique<klasiolib::TransportTimer>(*m_strand)),
      m_keeper(std::make_unique<klshared::RouterTimeKeeper>(
          std::make_shared<DurationTickSource>(m_durationClock))),
      m_signals(std::make_unique<Signals>())
{
}

KLRouterClock::~KLRouterClock() = default;

void KLRouterClock::WatchLogin()
{
    const std::weak_ptr<KLRouterClock> weak = weak_from_this();
    m_settings->ConnectBoolChanged(kRouterClockLoginKey,
                                   [weak](const std::wstring&, bool wasLoggedIn)
                                   {
                                       if (const auto self = weak.lock())
                                       {
                                           self->OnLoginChanged(wasLoggedIn);
                                       }
                                   });
}

void KLRouterClock::OnLoginChanged(bool wasLoggedIn)
{
    if (wasLoggedIn || !m_settings->GetBool(kRouterClockLoginKey))
    {
        return;
    }
    Log(L"KLRouterClock: new connection available", klhelper::LogLevelVerbose);
    const std::uint64_t sent = m_requestsSent;
    if (m_keeper->GetRouterTime().is_not_a_date_time())
    {
        AskNowUnlessAskedSince(sent);
    }
}

void KLRouterClock::ScheduleNextRequest(int seconds)
{
    Log(LogFormat(L"KLRouterClock Schedule next request in %1% seconds") % seconds,
        klhelper::LogLevelInfo);
    const std::weak_ptr<KLRouterClock> weak = weak_from_this();
    m_strand->Dispatch(
        [weak, seconds]
        {
            if (const auto self = weak.lock())
            {
                self->StartRequestTimer(seconds);
            }
        });
}

void KLRouterClock::AskNowUnlessAskedSince(std::uint64_t requestsSent)
{
    Log(L"KLRouterClock Schedule next request in 0 seconds", klhelper::LogLevelInfo);
    const std::weak_ptr<KLRouterClock> weak = weak_from_this();
    m_strand->Dispatch(
        [weak, requestsSent]
        {
            const auto self = weak.lock();
            if (!self)
            {
                return;
            }
            // Whatever that request brings (a time, or a failure and its
            // retry) covers the caller; asking again would also replace the
            // refresh planned after an answer.
            if (self->m_requestsSent != requestsSent || self->m_requestPending)
            {
                Log(L"KLRouterClock: a request went out meanwhile, no other one is planned",
                    klhelper::LogLevelVerbose);
                return;
            }
            self->m_keeper->Reset();
            self->StartRequestTimer(0);
        });
}

void KLRouterClock::StartRequestTimer(int seconds)
{
    const std::weak_ptr<KLRouterClock> weak = weak_from_this();
    m_requestTimer->Start(std::chrono::seconds(seconds),
                          [weak](const boost::system::error_code& error)
                          {
                              if (const auto self = weak.lock())
                              {
                                  self->RequestRouterTime(error);
                              }
                          });
}

void KLRouterClock::RequestRouterTime(const boost::system::error_code& error)
{
    const bool loggedIn = m_settings->GetBool(kRouterClockLoginKey);
    if (error == boost::asio::error::operation_aborted || m_requestPending || !loggedIn)
    {
        return;
    }
    Log(L"KLRouterClock::RequestRouterTime(): Requesting Router Time", klhelper::LogLevelVerbose);
    m_requestPending = true;
    ++m_requestsSent;

    const std::weak_ptr<KLRouterClock> weak = weak_from_this();
    const auto ownID = static_cast<std::uint32_t>(m_settings->GetClientID());
    std::vector<klhelper::CCommand> chunks = klhelper::RouterCmd::MakeRouterCommands(
        klhelper::BCommand(kRouterTimeType, kRouterTimeClass, nullptr), ownID, ownID,
        [weak](const boost::system::error_code& answerError, const klhelper::BCommand& answer)
        {
            if (const auto self = weak.lock())
            {
                // The acknowledgement map calls from its own context; the
                // clock's state changes on its strand.
                self->m_strand->Dispatch(
                    [weak, answerError, answer]
                    {
                        if (const auto clock = weak.lock())
                        {
                            clock->ReceiveRouterTime(answerError, answer);
                        }
                    });
            }
        },
        m_answerTimeout);
    m_sender(std::move(chunks));

    m_retryTimer->Start(std::chrono::seconds(kNoAnswerSeconds),
                        [weak](const boost::system::error_code& retryError)
                        {
                            if (const auto self = weak.lock())
                            {
                                self->OnRetryTimer(retryError);
                            }
                        });
}

void KLRouterClock::ReceiveRouterTime(const boost::system::error_code& error,
                                      const klhelper::BCommand& answer)
{
    m_requestPending = false;
    m_retryTimer->Cancel();
    int next = kRetrySeconds;
    if (error)
    {
        Log(LogFormat(L"KLRouterClock::ReceiveRouterTime() error: %1%") %
                klhelper::Utf8ToWString(error.message()),
            klhelper::LogLevelError);
    }
    else
    {
        const std::wstring text = answer.GetParamString(kParamRouterTime).second;
        boost::posix_time::ptime time(boost::posix_time::not_a_date_time);
        try
        {
            time = ParseRouterTime(klhelper::WStringToUtf8(text));
        }
        catch (const std::exception& failure)
        {
            klhelper::LogException(L"KLRouterClock::ReceviedRouterTime", failure);
        }
        Log(LogFormat(L"KLRouterClock: received router time: %1%") % text, klhelper::LogLevelInfo);
        if (!time.is_special())
        {
            m_keeper->SetRouterTime(time);
            NotifyWaiting(time);
            m_signals->timeReceived(text);
            next = kRefreshSeconds;
        }
        else
        {
            Log(L"RecevieRouterTime received invalid time", klhelper::LogLevelWarning);
        }
    }
    ScheduleNextRequest(CapByWrapReserve(next));
}

// The reserve counts milliseconds and the interval seconds: a request is due
// before the tick count wraps, when the keeper stops answering a time.
int KLRouterClock::CapByWrapReserve(int seconds) const
{
    const std::uint64_t reserveSeconds = m_keeper->GetSourceValue() / 1000;
    return static_cast<int>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(seconds), reserveSeconds));
}

void KLRouterClock::OnRetryTimer(const boost::system::error_code& error)
{
    if (error == boost::asio::error::operation_aborted || !GetTime().is_special())
    {
        return;
    }
    Log(L"KLRouterClock no answer received to last request, retry", klhelper::LogLevelInfo);
    ScheduleNextRequest(0);
}

boost::posix_time::ptime KLRouterClock::GetTime()
{
    // Read before the time: a request that goes out after this point covers
    // this caller.
    const std::uint64_t sent = m_requestsSent;
    const boost::posix_time::ptime time = m_keeper->GetRouterTime();
    if (time.is_special() && !m_stopped && !m_requestPending)
    {
        AskNowUnlessAskedSince(sent);
    }
    return time;
}

void KLRouterClock::Reset()
{
    m_keeper->Reset();
    ScheduleNextRequest(0);
}

void KLRouterClock::SetTimeAvailableCallback(TimeCallback callback)
{
    if (!callback)
    {
        Log(L"KLRouterClock::SetTimeAvailableCallback: callback empty", klhelper::LogLevelCritical);
        return;
    }
    std::uint64_t notified = 0;
    {
        std::lock_guard<std::mutex> lock(m_waitingMutex);
        notified = m_notifications;
    }
    // Asks the router when no time is known.
    boost::posix_time::ptime time = GetTime();
    {
        std::lock_guard<std::mutex> lock(m_waitingMutex);
        // An answer that landed after the reading has called the waiters it
        // found: this one gets what they got. (A time read again here could
        // still be unknown: the keeper tells none in the millisecond it was
        // stored.)
        if (time.is_special() && m_notifications != notified)
        {
            time = m_lastNotified;
        }
        if (time.is_special() && !m_stopped)
        {
            m_waiting.push_back(std::move(callback));
            return;
        }
    }
    callback(time);
}

void KLRouterClock::NotifyWaiting(const boost::posix_time::ptime& time)
{
    std::vector<TimeCallback> waiting;
    {
        std::lock_guard<std::mutex> lock(m_waitingMutex);
        waiting.swap(m_waiting);
        ++m_notifications;
        m_lastNotified = time;
    }
    for (auto callback = waiting.rbegin(); callback != waiting.rend(); ++callback)
    {
        (*callback)(time);
    }
}

boost::signals2::connection KLRouterClock::ConnectTimeReceived(const TimeReceivedSlot& slot)
{
    return m_signals->timeReceived.connect(slot);
}

void KLRouterClock::Stop()
{
    Log(L"KLRouterClock Stop clock", klhelper::LogLevelVerbose);
    m_stopped = true;
    NotifyWaiting(boost::posix_time::ptime(boost::posix_time::not_a_date_time));
    const std::weak_ptr<KLRouterClock> weak = weak_from_this();
    m_strand->Dispatch(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->m_requestTimer->Cancel();
                self->m_retryTimer->Cancel();
            }
        });
}

void KLRouterClock::Start()
{
    m_stopped = false;
}

std::shared_ptr<KLRouterClock> CreateRouterClock(std::shared_ptr<klhelper::ISettings> settings)
{
    auto clock = std::make_shared<KLRouterClock>(
        std::make_shared<klclientbase::DurationClock_Darwin>(), std::move(settings),
        [](std::vector<klhelper::CCommand>&& chunks)
        {
            if (const auto client = Kolmarinth_ClientFunctions::CKeepAliveClient::GetInstance())
            {
                client->SendCmds(std::move(chunks), true);
                return;
            }
            Log(L"KLRouterClock: no keep-alive client, the router time request is dropped",
                klhelper::LogLevelWarning);
        });
    clock->WatchLogin();
    return clock;
}

}  // namespace klnetwork
