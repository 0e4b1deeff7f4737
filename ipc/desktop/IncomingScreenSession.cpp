#include "ipc/desktop/IncomingScreenSession.h"

#include <algorithm>
#include <utility>

#include <boost/signals2/connection.hpp>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/threads/CThread.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/session/ConnectionInformationFields.h"
#include "core/wire/session/FeatureNotSupportedCommand.h"
#include "core/wire/session/RemoteActionCommands.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "ipc/desktop/input/DesktopInput.h"
#include "ipc/desktop/input/InputRecorder.h"
#include "ipc/desktop/input/PartnerInputCommand.h"
#include "ipc/desktop/screen/PatternScreenSource.h"
#include "ipc/desktop/screen/SyntheticScreen.h"
#include "session/channel/CGeneralSocket.h"

namespace klshared
{
namespace
{
// How long a read waits for the channel's notification before it looks
// again.
constexpr auto kInputPoll = std::chrono::milliseconds(50);
// A meeting's participants subscribe to the screen when they join, and
// this side does not hear of it: the screen starts over (who presents, the
// display parameters, the whole picture) this often, as a video stream
// sends key frames, so that one who joins later sees it soon.
constexpr auto kMeetingRestartInterval = std::chrono::seconds(2);
// The class of the partner's session commands this side takes: the choice
// of the monitor it sees, of this screen's resolution, and of this side's
// own input.
constexpr std::uint8_t kMonitorChoiceClass = 4;
// The screen thread's event: the partner's input was posted (besides 1,
// stop, and the wait's own time-out).
constexpr std::int32_t kLookSooner = 4;
// How long after the partner's input the screen is looked at at the input
// rate: a program's answer to a key comes within a few frames of its own.
constexpr auto kInputLookDuration = std::chrono::milliseconds(100);
// How long after a frame that sent a change the screen is looked at at the
// changing rate: a few of the slow frames, so that a screen whose changes
// come unevenly is not dropped to the slow rate by one look between them.
constexpr auto kChangingLookDuration = std::chrono::milliseconds(200);
// The connection information's screen-resolution value: 0 says the partner
// may change this screen's resolution (absent: it may not). Of the partner's
// choice of a resolution, this side takes only the size: its depth, refresh
// and stream one screen here does not need.
constexpr std::uint32_t kResolutionChangeable = 0;
// The partner switches this side's own input off (1), off with the screen
// black for the person at it (2), or on again (0); the connection
// information's input state tells it the state this side has.
constexpr std::uint32_t kLocalInputOn = 0;
constexpr std::uint32_t kLocalInputOff = 1;
constexpr std::uint32_t kLocalInputOffScreenBlack = 2;

bool IsSessionCommand(const klhelper::BCommand& command, std::uint8_t type)
{
    const auto commandClass = command.GetParamUChar(klhelper::BCommand::kParamCommandClass);
    return command.GetCommandType() == type && commandClass.first == 1 &&
           commandClass.second == kMonitorChoiceClass;
}

bool IsMonitorChoice(const klhelper::BCommand& command)
{
    return IsSessionCommand(command, remotescreen::selectmonitor::kType);
}

ScreenUpdateSender::Options SenderOptions(klhelper::ParticipantIdentifier partner,
                                          const IncomingScreenSession::Options& session)
{
    ScreenUpdateSender::Options options;
    options.partner = partner;
    options.quality = session.quality;
    options.toMeeting = session.toMeeting;
    return options;
}
}  // namespace

IncomingScreenSession::IncomingScreenSession(std::shared_ptr<CGeneralSocket> socket,
                                             klhelper::ParticipantIdentifier partner,
                                             klhelper::BCommand connectionInformation,
                                             Options options)
    : m_socket(std::move(socket)),
      m_options(options),
      m_connectionInformation(std::move(connectionInformation)),
      m_partner(partner),
      m_gate(options.localAccess ? std::make_unique<PartnerInputGate>(*options.localAccess)
                                 : nullptr),
      m_sender(options.screen ? options.screen
                              : std::make_shared<PatternScreenSource>(
                                    SyntheticScreen(options.width, options.height, options.motion)),
               ScreenUpdateSender::ThroughSocket(m_socket), SenderOptions(partner, options))
{
    // Only a partner who may control this screen chooses its size (this
    // side's record allows it); the participants of a meeting watch it.
    if (m_gate && m_gate->AllowsInput() && m_options.screen &&
        !m_options.screen->GetResolutions().empty())
    {
        m_connectionInformation.AddParamUInt(connectioninfo::kParamScreenResolutionValue,
                                             kResolutionChangeable);
    }
    // Saying the local input's state tells the partner that it can be
    // switched: the display's keyboard and pointer are this side's to hold.
    if (m_gate && m_gate->AllowsInput() && m_options.input && m_options.input->CanBlockLocalInput())
    {
        m_connectionInformation.AddParamUInt(connectioninfo::kParamInputState, kLocalInputOn);
    }
}

IncomingScreenSession::~IncomingScreenSession()
{
    Stop();
}

void IncomingScreenSession::Start()
{
    // A command for the input thread wakes it at once; the poll below is
    // for channels that do not tell.
    const std::weak_ptr<klhelper::CEvent> arrived = m_inputArrived;
    m_socket->ConnectNotify([event = m_inputArrived.get()] { event->Set(1); }, arrived);
    m_screenThread = std::make_unique<klhelper::CThread>([this] { RunScreen(); });
    m_inputThread = std::make_unique<klhelper::CThread>([this] { RunInput(); });
    m_screenThread->Start();
    m_inputThread->Start();
}

void IncomingScreenSession::Stop()
{
    if (m_stopping.exchange(true))
    {
        return;
    }
    m_stopScreen.Set(1);
    m_inputArrived->Set(1);
    for (auto* thread : {m_screenThread.get(), m_inputThread.get()})
    {
        if (thread)
        {
            thread->Join();
        }
    }
    const ScreenUpdateSender::Statistics statistics = m_sender.GetStatistics();
    klhelper::Log(klhelper::LogFormat(L"Desktop process: screen sent, frames=%1% updates=%2% "
                                      L"bytes=%3% encoded updates/s=%4%") %
                      statistics.frames % statistics.updates % statistics.bytes %
                      static_cast<std::uint64_t>(statistics.UpdatesPerSecond()),
                  klhelper::LogLevelInfo);
}

ScreenUpdateSender::Statistics IncomingScreenSession::GetStatistics() const
{
    return m_sender.GetStatistics();
}

void IncomingScreenSession::RunScreen()
{
    klhelper::LogThreadName(L"DesktopScreen");
    // The partner's screen takes commands only from a partner it knows.
    klhelper::BCommand announced = ConnectionInformation();
    if (!ScreenUpdateSender::ThroughSocket(m_socket)(announced))
    {
        klhelper::Log(L"Desktop process: the connection information could not be sent",
                      klhelper::LogLevelWarning);
    }
    // The partner answers this side's access record with its own.
    klhelper::BCommand offer = m_gate ? m_gate->OfferCommand(m_partner) : klhelper::BCommand();
    if (m_gate && !ScreenUpdateSender::ThroughSocket(m_socket)(offer))
    {
        klhelper::Log(L"Desktop process: the access record could not be sent",
                      klhelper::LogLevelWarning);
    }
    std::uint64_t frame = 0;
    auto due = std::chrono::steady_clock::now();
    auto restart = due + kMeetingRestartInterval;
    auto changed = due - kChangingLookDuration;
    while (!m_ended)
    {
        if (m_options.toMeeting && due >= restart)
        {
            restart = due + kMeetingRestartInterval;
            klhelper::BCommand information = ConnectionInformation();
            ScreenUpdateSender::ThroughSocket(m_socket)(information);
            m_sender.Restart();
        }
        // A refused frame is sent again in whole with the next one.
        try
        {
            const std::uint64_t updates = m_sender.GetStatistics().updates;
            m_sender.SendFrame(frame++, m_keys.load());
            if (m_sender.GetStatistics().updates != updates)
            {
                changed = std::chrono::steady_clock::now();
            }
            TellLock();
            TellPatternScreen();
        }
        catch (const klhelper::CException& error)
        {
            klhelper::LogException(L"Desktop process: the screen is lost", error);
            return;
        }
        const bool changing = m_options.changingFrameInterval.count() > 0 &&
                              std::chrono::steady_clock::now() - changed < kChangingLookDuration;
        due += InputIsRecent() ? m_options.inputFrameInterval
               : changing      ? m_options.changingFrameInterval
                               : m_options.frameInterval;
        for (;;)
        {
            const auto now = std::chrono::steady_clock::now();
            if (due < now)
            {
                // Late: the next frame goes at once, and the schedule starts
                // again from here rather than catch up with a burst.
                due = now;
            }
            const std::int32_t woke =
                m_stopScreen.Wait(std::chrono::duration_cast<klhelper::CEvent::Timeout>(due - now));
            if (woke == klhelper::CEvent::TimedOut)
            {
                m_stopScreen.ResetIf(klhelper::CEvent::TimedOut);
                break;
            }
            // The partner's input was posted: what it changes is looked for
            // soon, not at the next of the slower frames. A stop that came
            // meanwhile still ends the loop.
            if (woke != kLookSooner || m_stopping || m_ended)
            {
                return;
            }
            m_stopScreen.ResetIf(kLookSooner);
            due = std::min(due, std::chrono::steady_clock::now() + m_options.inputFrameInterval);
        }
    }
}

klhelper::BCommand IncomingScreenSession::ConnectionInformation() const
{
    std::lock_guard<std::mutex> lock(m_informationMutex);
    return m_connectionInformation;
}

bool IncomingScreenSession::InputIsRecent() const
{
    if (m_options.inputFrameInterval.count() <= 0)
    {
        return false;
    }
    const auto since = std::chrono::steady_clock::now().time_since_epoch() -
                       std::chrono::steady_clock::duration(m_lastInput.load());
    return since < kInputLookDuration;
}

void IncomingScreenSession::TellLock()
{
    const std::optional<bool> locked =
        m_options.screen ? m_options.screen->TakeLockChange() : std::nullopt;
    // The partner starts from an unlocked screen: only a change is news.
    if (!locked || *locked == m_toldLocked)
    {
        return;
    }
    klhelper::Log(*locked ? L"Desktop process: the screen is locked or blank, the partner hears "
                            L"of it"
                          : L"Desktop process: the screen shows the desktop again",
                  klhelper::LogLevelInfo);
    klhelper::BCommand secureDesktop(remoteaction::securedesktop::kType, m_partner);
    klhelper::AddParamUInt8(secureDesktop, remoteaction::securedesktop::kParamStarted, *locked);
    if (ScreenUpdateSender::ThroughSocket(m_socket)(secureDesktop))
    {
        m_toldLocked = *locked;
    }
}

void IncomingScreenSession::TellPatternScreen()
{
    const std::optional<std::wstring> notice =
        m_options.screen ? m_options.screen->TakePatternScreenChange() : std::nullopt;
    if (!notice)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_informationMutex);
        m_connectionInformation.RemoveParam(connectioninfo::kParamPatternScreenNotice);
        m_connectionInformation.AddParam(connectioninfo::kParamPatternScreenNotice, *notice);
    }
    klhelper::BCommand information = ConnectionInformation();
    ScreenUpdateSender::ThroughSocket(m_socket)(information);
    if (m_options.patternScreenChanged)
    {
        m_options.patternScreenChanged(*notice);
    }
}

void IncomingScreenSession::RunInput()
{
    klhelper::LogThreadName(L"DesktopInput");
    for (;;)
    {
        std::shared_ptr<klhelper::BCommand> command;
        const int result = m_socket->Receive(command, false);
        if (result == CGeneralSocket::ReceiveCommand && command)
        {
            TakeInput(*command);
            continue;
        }
        if (result != CGeneralSocket::ReceiveNothing)
        {
            klhelper::Log(L"Desktop process: the session's channel closed", klhelper::LogLevelInfo);
            m_ended = true;
            m_stopScreen.Set(1);
            break;
        }
        m_inputArrived->Wait(kInputPoll);
        m_inputArrived->Reset();
        if (m_stopping)
        {
            break;
        }
        if (m_options.input)
        {
            m_options.input->TakeDesktopEvents();
            KeepLocalInputStateTrue();
        }
    }
    // Nothing the partner held stays down on this desktop, and its size is
    // the one from before the partner's choice.
    if (m_options.input)
    {
        m_options.input->ReleaseAll();
    }
    if (m_options.screen)
    {
        m_options.screen->RestoreResolution();
    }
    // The person at the display has it back.
    SetLocalInput(kLocalInputOn);
}

void IncomingScreenSession::TakeLocalInputChoice(const klhelper::BCommand& command)
{
    const std::uint32_t wanted =
        command.GetParamUInt(remoteaction::inputpermission::kParamState).second;
    if (wanted > kLocalInputOffScreenBlack)
    {
        klhelper::Log(klhelper::LogFormat(L"Desktop process: the partner asks for the unknown "
                                          L"local input state %1%") %
                          wanted,
                      klhelper::LogLevelWarning);
        return;
    }
    if (!m_gate || !m_gate->AllowsInput())
    {
        klhelper::Log(
            L"Desktop process: the partner's switch of the local input is refused: the "
            L"partner does not control this screen",
            klhelper::LogLevelWarning);
        return;
    }
    const std::uint32_t state = SetLocalInput(wanted);
    klhelper::Log(klhelper::LogFormat(L"Desktop process: the local input is %1%") %
                      (state == kLocalInputOn    ? L"on"
                       : state == kLocalInputOff ? L"off"
                                                 : L"off and the screen black at the display"),
                  klhelper::LogLevelInfo);
    // A switch this side could not make is said to the partner in words (its
    // notice), beside the state it keeps.
    if (state != wanted)
    {
        klhelper::BCommand refused(klhelper::featurenotsupported::kType, m_partner);
        // Without a text kind the partner's notice would be an empty box.
        refused.AddParamUInt(klhelper::featurenotsupported::kParamTextKind,
                             klhelper::featurenotsupported::kStandardText);
        if (!ScreenUpdateSender::ThroughSocket(m_socket)(refused))
        {
            klhelper::Log(
                L"Desktop process: the partner could not be told that its switch of the "
                L"local input cannot be made",
                klhelper::LogLevelWarning);
        }
    }
    // The partner hears the state as this side has it now, also when it is
    // not the one asked for.
    TellLocalInputState(state);
}

void IncomingScreenSession::KeepLocalInputStateTrue()
{
    std::uint32_t told = kLocalInputOn;
    {
        std::lock_guard<std::mutex> lock(m_informationMutex);
        told = m_connectionInformation.GetParamUInt(connectioninfo::kParamInputState).second;
    }
    if (told == kLocalInputOn || m_options.input->IsLocalInputBlocked())
    {
        return;
    }
    klhelper::Log(
        L"Desktop process: the local input's block is given up: nothing would "
        L"switch the display's keyboards and pointers on again should this process "
        L"end",
        klhelper::LogLevelWarning);
    TellLocalInputState(SetLocalInput(kLocalInputOn));
}

void IncomingScreenSession::TellLocalInputState(std::uint32_t state)
{
    klhelper::BCommand information;
    {
        std::lock_guard<std::mutex> lock(m_informationMutex);
        m_connectionInformation.RemoveParam(connectioninfo::kParamInputState);
        m_connectionInformation.AddParamUInt(connectioninfo::kParamInputState, state);
        information = m_connectionInformation;
    }
    if (!ScreenUpdateSender::ThroughSocket(m_socket)(information))
    {
        klhelper::Log(L"Desktop process: the local input's state could not be sent",
                      klhelper::LogLevelWarning);
    }
}

std::uint32_t IncomingScreenSession::SetLocalInput(std::uint32_t wanted)
{
    DesktopInput* const input = m_options.input.get();
    ScreenSource* const screen = m_options.screen.get();
    if (wanted == kLocalInputOn)
    {
        if (input)
        {
            input->SetLocalInputBlocked(false);
        }
        if (screen)
        {
            screen->SetBlackScreen(false);
        }
        return kLocalInputOn;
    }
    if (!input || !input->SetLocalInputBlocked(true))
    {
        klhelper::Log(input ? L"Desktop process: the local input cannot be switched off: the "
                              L"display's keyboards and pointers cannot be switched off and "
                              L"safely on again"
                            : L"Desktop process: the local input cannot be switched off: the "
                              L"partner sees the pattern screen, not this desktop",
                      klhelper::LogLevelWarning);
        return kLocalInputOn;
    }
    const bool black = wanted == kLocalInputOffScreenBlack && screen && screen->CanBlackenScreen();
    if (wanted == kLocalInputOffScreenBlack && !black)
    {
        klhelper::Log(
            L"Desktop process: the screen cannot be made black at the display (it has "
            L"no Composite or RENDER): the local input is off without it",
            klhelper::LogLevelWarning);
    }
    if (screen)
    {
        screen->SetBlackScreen(black);
    }
    return black ? kLocalInputOffScreenBlack : kLocalInputOff;
}

void IncomingScreenSession::TakeResolutionChoice(const klhelper::BCommand& command)
{
    const std::uint32_t width =
        command.GetParamUInt(remotescreen::changeresolution::kParamWidth).second;
    const std::uint32_t height =
        command.GetParamUInt(remotescreen::changeresolution::kParamHeight).second;
    const bool allowed = m_gate && m_gate->AllowsInput();
    const bool taken =
        allowed && m_options.screen && m_options.screen->ChangeResolution(width, height);
    klhelper::Log(klhelper::LogFormat(L"Desktop process: the partner's resolution %1%x%2% %3%") %
                      width % height %
                      (taken     ? L"is set"
                       : allowed ? L"is not one of this screen's"
                                 : L"is refused: the partner does not control this screen"),
                  taken ? klhelper::LogLevelInfo : klhelper::LogLevelWarning);
}

void IncomingScreenSession::TakeInput(const klhelper::BCommand& command)
{
    if (m_gate && m_gate->TakePartnerRecord(command))
    {
        klhelper::Log(klhelper::LogFormat(L"Desktop process: session access %1%") %
                          m_gate->GetSessionRecord().ToString(),
                      klhelper::LogLevelInfo);
        if (!m_gate->AllowsInput() && m_options.input)
        {
            m_options.input->ReleaseAll();
        }
        return;
    }
    if (IsMonitorChoice(command))
    {
        const auto monitor = command.GetParamUInt(remotescreen::selectmonitor::kParamMonitor);
        const auto index = static_cast<std::int32_t>(monitor.second);
        const bool taken =
            monitor.first == 4 && m_options.screen && m_options.screen->SelectMonitor(index);
        klhelper::Log(klhelper::LogFormat(L"Desktop process: the partner %1% monitor %2%") %
                          (taken ? L"is shown" : L"cannot be shown") % index,
                      klhelper::LogLevelInfo);
        return;
    }
    if (IsSessionCommand(command, remotescreen::changeresolution::kType))
    {
        TakeResolutionChoice(command);
        return;
    }
    if (IsSessionCommand(command, remoteaction::inputpermission::kType))
    {
        TakeLocalInputChoice(command);
        return;
    }
    const auto line = InputRecorder::Describe(command);
    if (!line)
    {
        klhelper::Log(klhelper::LogFormat(L"Desktop process: command %1% from the partner") %
                          static_cast<int>(command.GetCommandType()),
                      klhelper::LogLevelVerbose);
        return;
    }
    if (m_gate && !m_gate->AllowsInput())
    {
        klhelper::Log(klhelper::LogFormat(L"Desktop process: refused input %1%") %
                          klhelper::Utf8ToWString(*line),
                      klhelper::LogLevelInfo);
        return;
    }
    if (line->rfind("key ", 0) == 0)
    {
        ++m_keys;
    }
    klhelper::Log(
        klhelper::LogFormat(L"Desktop process: input %1%") % klhelper::Utf8ToWString(*line),
        klhelper::LogLevelInfo);
    const auto input = ReadPartnerInput(command);
    if (m_options.input && input && !m_options.input->Post(*input))
    {
        klhelper::Log(klhelper::LogFormat(L"Desktop process: the display has no key for %1%") %
                          klhelper::Utf8ToWString(*line),
                      klhelper::LogLevelWarning);
    }
    if (m_options.inputFrameInterval.count() > 0)
    {
        m_lastInput = std::chrono::steady_clock::now().time_since_epoch().count();
        // Not over a stop: the screen thread is ending then anyway.
        if (!m_stopping && !m_ended)
        {
            m_stopScreen.Set(kLookSooner);
        }
    }
}

}  // namespace klshared
