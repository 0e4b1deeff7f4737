// The remote-support session's states, their teardown and end, and the
// watchdogs of each state.
#include "gui/server/remotesupport/CRemoteSupportSession.h"

#include <utility>

#include "core/logging/Logging.h"

#include "core/master/RSCommandFields.h"

#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"

#include "gui/mainwindow/timers/GuiTimerSource.h"

#include "session/CEventHub.h"

namespace klremotesupport
{
namespace
{

constexpr std::uint32_t kAllProcesses = 4095;

std::uint32_t StateOfTimer(int milliseconds)
{
    return static_cast<std::uint32_t>(milliseconds / 1000);
}

}  // namespace

// --- State.

std::uint32_t CRemoteSupportSession::setState(std::uint32_t state)
{
    const std::uint32_t old = GetState();
    if (old == state)
    {
        return old;
    }
    klhelper::Log(
        klhelper::LogFormat(L"CRemoteSupportSession::setState: new: %1% old: %2%") % state % old,
        klhelper::LogLevelInfo);
    SetState(state);
    if (old == RSStateSetup)
    {
        StopWatchdog(WatchdogSetup);
    }
    if (state == RSStateEnded)
    {
        klhelper::BCommand notice(klhelper::incomingservice::sessionclosed::kType, 2, nullptr);
        notice.AddParamUInt(klhelper::ipclink::ParamSessionId, GetSessionID());
        m_environment.sendIpc(notice, kAllProcesses);
    }
    if (m_environment.eventHub)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID,
                           static_cast<std::int32_t>(GetSessionID()));
        properties->SetInt(klshared::PROPERTY_STATEFUL_SESSION_STATE,
                           static_cast<std::int32_t>(state));
        m_environment.eventHub->RaiseEvent(klshared::EVENT_STATEFUL_SESSION_STATE_CHANGED,
                                           properties);
    }
    OnStateChanged(state);
    return old;
}

void CRemoteSupportSession::OnStateChanged(std::uint32_t state)
{
    switch (state)
    {
        case RSStateTeardown:
            TrySessionTeardown();
            break;
        case RSStateEnding:
            TeardownSession();
            break;
        case RSStateEnded:
            DestroySession();
            break;
        default:
            break;
    }
}

void CRemoteSupportSession::SendSessionTeardown()
{
    const std::uint32_t state = GetState();
    if (state != RSStateRunning && state != RSStateSetup)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CRemoteSupportSession::SendSessionTeardown: state: %1% ") % state,
            klhelper::LogLevelVerbose);
        return;
    }
    klhelper::BCommand teardown(klhelper::RSCmdSessionTeardown, klhelper::rscommand::kClass,
                                nullptr);
    teardown.AddParamUInt(klhelper::rscommand::teardown::kParamSource, 1);
    SendRequestOnStream(teardown, kMainStreamType);
    SetTeardownSource(RSTeardownLocal);
    setState(RSStateTeardown);
}

bool CRemoteSupportSession::IsInStates(std::uint32_t states, const wchar_t* caller,
                                       const wchar_t* wrong) const
{
    const std::uint32_t state = GetState();
    if ((state & states) != 0)
    {
        return true;
    }
    klhelper::Log(klhelper::LogFormat(std::wstring(L"CRemoteSupportSession::") + caller + L": " +
                                      wrong + L": %1%") %
                      state,
                  klhelper::LogLevelError);
    return false;
}

bool CRemoteSupportSession::Received_SessionTeardown()
{
    UpdatePartnerState(RSStateTeardown);
    if (!IsInStates(RSStateRunning | RSStateSetup, L"Received_SessionTeardown"))
    {
        return false;
    }
    SetTeardownSource(RSTeardownPartner);
    setState(RSStateTeardown);
    return true;
}

bool CRemoteSupportSession::TrySessionTeardown()
{
    klhelper::Log(L"CRemoteSupportSession::TrySessionTeardown", klhelper::LogLevelVerbose);
    if (GetState() != RSStateTeardown)
    {
        return false;
    }
    StopWatchdog(WatchdogTeardown);
    if (!m_pending.Empty())
    {
        StartTeardownTimeoutTimer();
        return false;
    }
    setState(RSStateEnding);
    return true;
}

bool CRemoteSupportSession::TeardownSession()
{
    if (!IsInStates(RSStateEnding, L"TeardownSession"))
    {
        return false;
    }
    if (GetTeardownSource() == RSTeardownPartner)
    {
        SendSessionTeardownResponse();
    }
    else
    {
        SendSessionEnd();
        setState(RSStateEnded);
    }
    return true;
}

void CRemoteSupportSession::SendSessionTeardownResponse()
{
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::SendSessionTeardownResponse: "
                                      L"source: %1%") %
                      GetTeardownSource(),
                  klhelper::LogLevelVerbose);
    StartSessionEndTimeout();
    klhelper::BCommand answer(klhelper::RSCmdSessionTeardownResponse, klhelper::rscommand::kClass,
                              nullptr);
    answer.AddParamUInt(klhelper::rscommand::teardown::kParamSource, GetTeardownSource());
    SendRequestOnStream(answer, kMainStreamType);
}

void CRemoteSupportSession::SendSessionEnd()
{
    klhelper::Log(L"CRemoteSupportSession::SendSessionEnd", klhelper::LogLevelVerbose);
    klhelper::BCommand end(klhelper::RSCmdSessionEnd, klhelper::rscommand::kClass, nullptr);
    SendCommandOnStream(end, kMainStreamType);
}

bool CRemoteSupportSession::Received_SessionEnd()
{
    UpdatePartnerState(RSStateEnded);
    if (!IsInStates(RSStateEnding, L"Received_SessionEnd"))
    {
        return false;
    }
    StopWatchdog(WatchdogSessionEnd);
    setState(RSStateEnded);
    return true;
}

bool CRemoteSupportSession::DestroySession()
{
    if (!IsInStates(RSStateEnded, L"DestroySession"))
    {
        return false;
    }
    if (m_environment.eventHub)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID,
                           static_cast<std::int32_t>(GetSessionID()));
        properties->SetInt(klshared::PROPERTY_SESSION_MODE, 10);
        properties->SetInt(klshared::PROPERTY_SESSION_END_REASON, 3);
        m_environment.eventHub->RaiseEvent(klshared::EVENT_SESSION_END, properties);
    }
    return true;
}

// --- Watchdogs.

void CRemoteSupportSession::StartWatchdog(Watchdog which, int milliseconds,
                                          void (CRemoteSupportSession::*callback)())
{
    const std::weak_ptr<CRemoteSupportSession> weak = weak_from_this();
    auto timer = m_environment.timers->Start(std::chrono::milliseconds(milliseconds),
                                             [weak, callback]
                                             {
                                                 if (const auto self = weak.lock())
                                                 {
                                                     ((*self).*callback)();
                                                 }
                                             });
    std::unique_ptr<klgui::GuiTimer> previous;
    std::lock_guard<std::mutex> lock(m_watchdogMutex);
    previous = std::exchange(m_watchdogs[which], std::move(timer));
}

void CRemoteSupportSession::StopWatchdog(Watchdog which)
{
    std::unique_ptr<klgui::GuiTimer> stopped;
    {
        std::lock_guard<std::mutex> lock(m_watchdogMutex);
        stopped = std::move(m_watchdogs[which]);
    }
    if (stopped)
    {
        stopped->Cancel();
    }
}

void CRemoteSupportSession::StartSetupTimeoutTimer()
{
    StartWatchdog(WatchdogSetup, kSetupTimeoutMs,
                  &CRemoteSupportSession::TimerCallbackSessionSetup);
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::StartSetupTimeoutTimer: started "
                                      L"setup phase watchdog (%1% sec)") %
                      StateOfTimer(kSetupTimeoutMs),
                  klhelper::LogLevelVerbose);
}

void CRemoteSupportSession::StartTeardownTimeoutTimer()
{
    StartWatchdog(WatchdogTeardown, kTeardownTimeoutMs,
                  &CRemoteSupportSession::TimerCallbackSessionTeardown);
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::StartTeardownTimeoutTimer: started "
                                      L"teardown phase watchdog (%1% sec)") %
                      StateOfTimer(kTeardownTimeoutMs),
                  klhelper::LogLevelVerbose);
}

void CRemoteSupportSession::StartSessionEndTimeout()
{
    StartWatchdog(WatchdogSessionEnd, kSessionEndTimeoutMs,
                  &CRemoteSupportSession::TimerCallbackSessionEnd);
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::StartSessionEndTimeout: started "
                                      L"teardown phase watchdog (%1% sec)") %
                      StateOfTimer(kSessionEndTimeoutMs),
                  klhelper::LogLevelVerbose);
}

void CRemoteSupportSession::TimerCallbackSessionSetup()
{
    klhelper::Log(L"CRemoteSupportSession::TimerCallbackSessionSetup", klhelper::LogLevelVerbose);
    StopWatchdog(WatchdogSetup);
    if (!IsInStates(RSStateSetup, L"TimerCallbackSessionSetup", L"wrong session state"))
    {
        return;
    }
    klhelper::Log(
        L"CRemoteSupportSession::TimerCallbackSessionSetup: setup phase did not "
        L"complete in time, initiating teardown!",
        klhelper::LogLevelCritical);
    SetTeardownSource(RSTeardownWatchdog);
    setState(RSStateEnding);
    // Shown without waiting: the watchdog's thread must not block on a box.
    m_environment.showSetupTimeoutBox();
}

void CRemoteSupportSession::TimerCallbackSessionTeardown()
{
    klhelper::Log(L"CRemoteSupportSession::TimerCallbackSessionTeardown",
                  klhelper::LogLevelVerbose);
    StopWatchdog(WatchdogTeardown);
    // A late expiry (the teardown went on meanwhile) must not end the
    // session a second time.
    if (!IsInStates(RSStateTeardown, L"TimerCallbackSessionTeardown", L"wrong session state"))
    {
        return;
    }
    klhelper::Log(
        L"CRemoteSupportSession::TimerCallbackSessionTeardown: returned from waiting "
        L"for pending commands, continuing with teardown.",
        klhelper::LogLevelInfo);
    SetTeardownSource(RSTeardownWatchdog);
    setState(RSStateEnding);
}

void CRemoteSupportSession::TimerCallbackSessionEnd()
{
    klhelper::Log(L"CRemoteSupportSession::TimerCallbackSessionEnd", klhelper::LogLevelVerbose);
    StopWatchdog(WatchdogSessionEnd);
    // A late expiry (the session ended meanwhile) changes nothing.
    if (!IsInStates(RSStateEnding, L"TimerCallbackSessionEnd", L"wrong session state"))
    {
        return;
    }
    klhelper::Log(
        L"CRemoteSupportSession::TimerCallbackSessionEnd: returned from waiting for "
        L"pending commands, set state ended.",
        klhelper::LogLevelInfo);
    SetTeardownSource(RSTeardownWatchdog);
    setState(RSStateEnded);
}

}  // namespace klremotesupport
