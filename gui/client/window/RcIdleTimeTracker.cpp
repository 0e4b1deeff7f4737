#include "gui/client/window/RcIdleTimeTracker.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <boost/format.hpp>

#include "app/mainwindow/TrayNotification.h"
#include "app/text/TranslateStringID.h"
#include "core/bytes/PropertyValue.h"
#include "gui/client/controller/CClient.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

struct InactivityOption
{
    int minutes;
    int warningSeconds;
};

// The choices the preferences offer; from the third on, one hour and two
// minutes of warning more per row.
constexpr std::array<InactivityOption, 10> kOptions = {{{0, 0},
                                                        {30, 60},
                                                        {60, 120},
                                                        {120, 240},
                                                        {180, 360},
                                                        {240, 480},
                                                        {300, 600},
                                                        {360, 720},
                                                        {420, 840},
                                                        {480, 960}}};

// The notice's kind and flags within the main window's notifications.
constexpr std::uint32_t kWarningFlags = 1;
constexpr int kWarningKind = 1;
constexpr std::chrono::milliseconds kTick{1000};

void StoreInactiveTime(klshared::UserSettings& settings, int minutes)
{
    settings.SetProperty(klshared::UserSettingsKeys::InactiveTime, klhelper::PropertyValue(minutes),
                         false, klhelper::ChangedByLogic);
}

}  // namespace

int GetInactiveTimeMinutes()
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return 0;
    }
    const int minutes = settings->GetInt(klshared::UserSettingsKeys::InactiveTime);
    if (minutes < 0)
    {
        return 0;  // no time-out, rather than a wait below zero that ends at once
    }
    const int shortest = kOptions[1].minutes;
    const int longest = kOptions.back().minutes;
    if (minutes > 0 && minutes < shortest)
    {
        StoreInactiveTime(*settings, shortest);
        return shortest;
    }
    if (minutes > longest)
    {
        StoreInactiveTime(*settings, longest);
        return longest;
    }
    return minutes;
}

int GetInactivityOptionIndex(int minutes)
{
    if (minutes == 0)
    {
        return 0;
    }
    for (std::size_t i = 1; i < kOptions.size(); ++i)
    {
        if (kOptions[i - 1].minutes < minutes && minutes <= kOptions[i].minutes)
        {
            return static_cast<int>(i);
        }
    }
    return static_cast<int>(kOptions.size());
}

int GetInactivityWarningSeconds(int minutes)
{
    const auto index = static_cast<std::size_t>(GetInactivityOptionIndex(minutes));
    return index < kOptions.size() ? kOptions[index].warningSeconds : 0;
}

RcIdleTimeTracker::RcIdleTimeTracker(std::weak_ptr<CClient> session,
                                     std::shared_ptr<GuiTimerSource> timers)
    : m_session(std::move(session)),
      m_timers(timers ? std::move(timers) : GuiTimerSource::IOService()),
      m_inactiveMinutes(GetInactiveTimeMinutes()),
      m_wait(std::chrono::minutes(m_inactiveMinutes) -
             std::chrono::seconds(GetInactivityWarningSeconds(m_inactiveMinutes)))
{
}

RcIdleTimeTracker::~RcIdleTimeTracker()
{
    std::unique_ptr<GuiTimer> timer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        timer = std::move(m_timer);
    }
    timer.reset();
    CloseWarning();
}

template <typename Member>
std::unique_ptr<GuiTimer> RcIdleTimeTracker::Arm(std::chrono::milliseconds delay, Member member)
{
    const std::weak_ptr<RcIdleTimeTracker> weak = weak_from_this();
    return m_timers->Start(std::max(delay, std::chrono::milliseconds(0)),
                           [weak, member]
                           {
                               if (const auto self = weak.lock())
                               {
                                   ((*self).*member)();
                               }
                           });
}

void RcIdleTimeTracker::Start()
{
    if (m_inactiveMinutes != 0)
    {
        Restart(m_wait);
    }
}

void RcIdleTimeTracker::Restart(std::chrono::milliseconds delay)
{
    std::unique_ptr<GuiTimer> timer = Arm(delay, &RcIdleTimeTracker::CheckInput);
    std::unique_ptr<GuiTimer> previous;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_activity = false;
    m_remaining = m_wait;
    m_expiry = m_timers->Now() + std::max(delay, std::chrono::milliseconds(0));
    previous = std::exchange(m_timer, std::move(timer));
}

void RcIdleTimeTracker::OnUserActivity()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_activity = true;
    m_remaining = m_expiry - m_timers->Now();
}

std::shared_ptr<TrayNotificationData> RcIdleTimeTracker::GetWarning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_warning;
}

void RcIdleTimeTracker::CheckInput()
{
    bool acted = false;
    std::chrono::milliseconds rest{0};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        acted = m_activity;
        // The wait counted from the latest activity.
        rest = m_wait - m_remaining;
        if (!acted)
        {
            auto warning = std::make_shared<TrayNotificationData>();
            warning->flags = kWarningFlags;
            warning->kind = kWarningKind;
            warning->timeoutMilliseconds = 0;
            const std::weak_ptr<RcIdleTimeTracker> weak = weak_from_this();
            const auto onAction = [weak]
            {
                if (const auto self = weak.lock())
                {
                    self->OnUserActivity();
                }
            };
            warning->closeHandler = onAction;
            warning->clickHandler = onAction;
            m_warning = std::move(warning);
            m_secondsLeft = GetInactivityWarningSeconds(m_inactiveMinutes);
        }
    }
    if (acted)
    {
        Restart(rest);
        return;
    }
    UpdateWarning();
}

void RcIdleTimeTracker::UpdateWarning()
{
    std::shared_ptr<TrayNotificationData> warning;
    int secondsLeft = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        warning = m_warning;
        secondsLeft = m_secondsLeft;
    }
    if (warning)
    {
        const auto session = m_session.lock();
        const std::wstring partner = session ? session->GetPartnerName(0) : std::wstring();
        std::wstring text;
        try
        {
            text = (boost::wformat(TranslateStringID(L"IDS_SESSION_TIMEOUT_TIMING_OUT")) %
                    std::to_wstring(secondsLeft) % partner)
                       .str();
        }
        catch (const boost::io::format_error&)
        {
            // The notice keeps its previous text.
        }
        if (!text.empty())
        {
            warning->text = text;
            TrayNotification::Show(warning);
        }
    }
    if (secondsLeft < 1)
    {
        TimeOut();
        return;
    }
    std::unique_ptr<GuiTimer> tick = Arm(kTick, &RcIdleTimeTracker::CountDown);
    std::unique_ptr<GuiTimer> previous;
    std::lock_guard<std::mutex> lock(m_mutex);
    previous = std::exchange(m_timer, std::move(tick));
}

void RcIdleTimeTracker::CountDown()
{
    bool acted = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        acted = m_activity;
        if (!acted)
        {
            --m_secondsLeft;
        }
    }
    if (acted)
    {
        CloseWarning();
        Restart(m_wait);
        return;
    }
    UpdateWarning();
}

void RcIdleTimeTracker::TimeOut()
{
    CloseWarning();
    if (const auto session = m_session.lock())
    {
        session->SetEndReason(CClient::kEndReasonIdleTimeout);
        session->Stop(false);
    }
}

void RcIdleTimeTracker::CloseWarning()
{
    std::shared_ptr<TrayNotificationData> warning;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        warning = std::move(m_warning);
    }
    if (warning)
    {
        TrayNotification::Dismiss(warning->identifier);
    }
}

}  // namespace klgui
