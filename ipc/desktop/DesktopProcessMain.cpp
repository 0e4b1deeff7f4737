// The desktop process of an OS session, as far as this platform has one: it
// links to the service as process type 4 at the port that "-IPCport" names
// and runs until the service sends Control_TerminateProcess (or the link
// breaks or closes: the service that started it is gone). It runs the partner login of every
// incoming session that the service announces (class 2, type 1): the service routes the partner's
// session commands of an incoming session to this process, so the login
// server must live here. A session that its login handed on then sees the
// shared desktop (SharedDesktop): the console session's X display, whose
// picture goes to the partner and to which the partner's key and mouse
// commands are posted, or the pattern screen where the setting
// "DesktopStandIn" asks for it or there is no display to share; the
// partner's commands are written to the log either way
// (IncomingScreenSession). The interface hears of such a session
// from here, with the session's information command, and the network side
// with the session mode: this process serves the session, so this side's
// meeting control and participant take part in it from then on.
//
// A meeting that this side presents to reaches this process as the agreed
// direction change of its session (class 2, type 9, in session mode 9): the
// process then shows the shared desktop to the meeting, over the
// session's channel of this process, until the session ends.
//
// The pattern screen's size, the frame rate and what moves in the pattern
// come from the environment, for runs that measure a session at a real screen's size
// (KL_DESKTOP_SCREEN_WIDTH, KL_DESKTOP_SCREEN_HEIGHT,
// KL_DESKTOP_FRAMES_PER_SECOND, KL_DESKTOP_SCREEN_MOTION=everything); a
// value out of range keeps the default.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/identity/ParticipantIdentifier.h"
#include "core/io/CIOService.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/threads/CEvent.h"
#include "core/threads/CThread.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "ipc/InterProcessShared.h"
#include "ipc/desktop/DesktopAnnouncements.h"
#include "ipc/desktop/IncomingScreenSession.h"
#include "ipc/desktop/ScreenOpenings.h"
#include "ipc/desktop/SharedDesktop.h"
#include "ipc/desktop/screen/HiddenWindows.h"
#include "platform/desktop/LocalInputKeeper.h"
#include "platform/machine/DesktopLog.h"
#include "session/channel/CGeneralSocket.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/login/CLoginServer.h"
#include "session/login/DesktopRefusal.h"
#include "session/login/LoginManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/RCAccessControl.h"

namespace
{

using namespace klinterprocessbase;

constexpr std::uint8_t kSessionStartType = 1;
constexpr std::uint8_t kSessionModeType = 3;
constexpr std::uint8_t kDirectionChangeType = 9;
// Direction-change parameter: the session's mode.
constexpr std::uint8_t kDirectionSessionMode = 4;
constexpr std::uint8_t kSessionClass = 2;
// Session-mode parameters.
constexpr std::uint8_t kModeConnectionMode = 2;
constexpr std::uint8_t kModeLanConnection = 8;
constexpr std::uint8_t kModeSessionFlag = 13;
constexpr std::uint8_t kModeParticipant = 14;
// How often the link looks for logins that have ended.
constexpr auto kLoginWatchInterval = std::chrono::milliseconds(100);

// A whole number from the environment within [low, high]; `fallback` when
// unset, not a number or out of range.
long NumberFromEnvironment(const char* name, long low, long high, long fallback)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
    {
        return fallback;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < low || value > high)
    {
        klhelper::Log(klhelper::LogFormat(L"Desktop process: %1% is out of range, ignored") %
                          klhelper::Utf8ToWString(name),
                      klhelper::LogLevelWarning);
        return fallback;
    }
    return value;
}

// How often a shared display is looked at for changes.
constexpr std::chrono::microseconds kDisplayFrameInterval{1000000 / 30};
// While a Wayland desktop changes it is looked at as often as its
// compositor draws: the compositor sends a picture only when it changed, at
// its own uneven pace, and a look that finds none reads nothing. Looked at
// only 30 times a second, a look in whose 33 ms no picture came found
// nothing, and a desktop that changed more often reached the partner fewer
// than 30 times a second; looked at 60 times a second even while idle, the
// looks' wake-ups alone came near half a percent of a core.
constexpr std::chrono::microseconds kWaylandChangingFrameInterval{1000000 / 60};
// Right after the partner's key or click the display is looked at every
// 4 ms: what the key changes reaches the partner a frame sooner.
constexpr std::chrono::microseconds kDisplayInputFrameInterval{4000};

// A meeting's participants get their rights from the meeting itself.
constexpr std::uint32_t kMeetingMode = 9;

// `patternScreen`: why the partner sees the pattern screen instead of the
// desktop, in words for both sides; empty when it sees the desktop.
// `abandoned` answers true once the process ends, which gives up on a
// portal dialog's answer.
klshared::IncomingScreenSession::Options ScreenOptions(const klshared::SharedDesktop& desktop,
                                                       klhelper::ISettings* settings,
                                                       const std::function<bool()>& abandoned,
                                                       std::wstring& patternScreen)
{
    using klshared::SyntheticScreen;
    klshared::IncomingScreenSession::Options options;
    options.width = static_cast<std::uint32_t>(NumberFromEnvironment(
        "KL_DESKTOP_SCREEN_WIDTH", SyntheticScreen::kMinimumWidth, 16384, options.width));
    options.height = static_cast<std::uint32_t>(NumberFromEnvironment(
        "KL_DESKTOP_SCREEN_HEIGHT", SyntheticScreen::kMinimumHeight, 16384, options.height));
    const long perSecond = NumberFromEnvironment("KL_DESKTOP_FRAMES_PER_SECOND", 1, 1000, 0);
    if (perSecond > 0)
    {
        options.frameInterval = std::chrono::microseconds(1000000 / perSecond);
    }
    const char* motion = std::getenv("KL_DESKTOP_SCREEN_MOTION");
    if (motion != nullptr && std::strcmp(motion, "everything") == 0)
    {
        options.motion = SyntheticScreen::Motion::Everything;
    }
    const klshared::SharedDesktop::Devices devices = desktop.Open(settings, abandoned);
    options.screen = devices.screen;
    options.input = devices.input;
    patternScreen = options.screen                  ? std::wstring()
                    : devices.patternScreen.empty() ? desktop.PatternScreenText()
                                                    : devices.patternScreen;
    if (options.screen && perSecond == 0)
    {
        // A real desktop is looked at 30 times a second: an update of
        // nothing costs two short questions to the X server.
        options.frameInterval = kDisplayFrameInterval;
        options.inputFrameInterval = kDisplayInputFrameInterval;
        if (desktop.GetKind() == klshared::SharedDesktop::Kind::Wayland)
        {
            options.changingFrameInterval = kWaylandChangingFrameInterval;
        }
    }
    return options;
}

// Threads: the link's command strand runs every Process* operation; the
// login servers run on their own threads.
class DesktopLink : public klshared::InterProcessShared
{
public:
    DesktopLink(std::shared_ptr<klhelper::ISettings> settings, klshared::SharedDesktop desktop)
        : InterProcessShared(ProcessTypeDesktop, settings),
          m_settings(std::move(settings)),
          m_desktop(std::move(desktop))
    {
    }

    ~DesktopLink() override { StopSessions(); }

    // Waits until the service ends this process or the link is gone.
    void WaitForTheEnd() { m_ended.Wait(); }

    // Ends the watch and every screen session (before the link goes).
    void StopSessions()
    {
        m_watchStop.Set(1);
        if (m_watch)
        {
            m_watch->Join();
        }
        // A portal's dialog still open closes now.
        m_openings.Stop();
        std::map<std::uint32_t, Served> served;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            served.swap(m_served);
        }
        for (auto& entry : served)
        {
            if (entry.second.screen)
            {
                entry.second.screen->Stop();
            }
        }
    }

    void RegisterHandler(int, const CommandTypeSet&, const IpcCommandHandle&) override {}

    // True once StopSessions began or the session's opening was given up: a
    // portal dialog's answer is waited for no longer.
    std::function<bool()> Ending(const klshared::ScreenOpenings::Abandoned& abandoned) const
    {
        return [this, abandoned] { return m_watchStop.IsSet() == 1 || abandoned(); };
    }

protected:
    void ProcessSessionManagerCommand(const std::shared_ptr<klhelper::BCommand>& command) override
    {
        if (command->GetCommandType() == kSessionStartType)
        {
            StartLogin(*command);
            return;
        }
        if (command->GetCommandType() == kDirectionChangeType)
        {
            StartPresenting(*command);
            return;
        }
        InterProcessShared::ProcessSessionManagerCommand(command);
    }
    void EventConnectFailed() override
    {
        SetState(StateIdle);
        GetConnectEvent().Set(4);
    }
    void EventReadFailed() override { m_ended.Set(1, true); }
    void TerminateProcess() override { m_ended.Set(1, true); }
    // The meeting's blacklist: the windows every session's picture leaves
    // out, by their X window ids.
    void ProcessControlCommand(const std::shared_ptr<klhelper::BCommand>& command) override
    {
        if (command->GetCommandType() != klshared::HiddenWindows::kChangeType)
        {
            InterProcessShared::ProcessControlCommand(command);
            return;
        }
        const auto change = klshared::HiddenWindows::ReadChange(*command);
        if (!change)
        {
            klhelper::Log(L"Desktop process: a malformed blacklist change, ignored",
                          klhelper::LogLevelWarning);
            return;
        }
        m_desktop.GetHiddenWindows().Apply(*change);
        klhelper::Log(klhelper::LogFormat(L"Desktop process: window %1% %2% the picture") %
                          change->window % (change->add ? L"kept out of" : L"back in"),
                      klhelper::LogLevelInfo);
    }
    void OnLinkEstablished() override
    {
        InterProcessShared::OnLinkEstablished();
        m_linked = true;
    }
    // Once linked, a link that closes means the network side that started
    // this process is gone (ended or killed): this process ends too rather
    // than wait for one that would start a desktop process of its own. Before
    // that, the first connect goes on retrying.
    void Reconnect() override
    {
        if (m_linked)
        {
            klhelper::Log(L"Desktop process: the link to the service is gone, ending",
                          klhelper::LogLevelWarning);
            m_ended.Set(1, true);
            return;
        }
        InterProcessShared::Reconnect();
    }

private:
    // The partner login of a new incoming session; its socket is created
    // here, on the command strand, before any of the partner's commands for
    // the session can be delivered.
    void StartLogin(const klhelper::BCommand& start)
    {
        const std::uint32_t sessionID =
            start.GetParamUInt(klhelper::ipclink::ParamSessionId).second;
        const std::shared_ptr<klshared::LoginManager> registry =
            klshared::LoginManager::GetInstance();
        if (sessionID == 0 || registry->FindLogin(sessionID))
        {
            klhelper::Log(
                klhelper::LogFormat(L"Desktop process: no new login for session %1%") % sessionID,
                klhelper::LogLevelWarning);
            return;
        }
        klhelper::Log(
            klhelper::LogFormat(L"Desktop process: partner login for session %1%") % sessionID,
            klhelper::LogLevelInfo);
        const auto login = klshared::CLoginServer::Create({}, m_settings);
        registry->AddLogin(login);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_served[sessionID] = Served{login, nullptr, nullptr};
        }
        login->Start(start, sessionID);
        StartWatch();
    }

    // This side presents to the meeting of the session: its screen goes to
    // the meeting's participants from now on. Other direction changes have
    // nothing for this process to do.
    void StartPresenting(const klhelper::BCommand& change)
    {
        const std::uint32_t sessionID =
            change.GetParamUInt(klhelper::ipclink::ParamSessionId).second;
        const auto mode = change.GetParamUInt(kDirectionSessionMode);
        if (sessionID == 0 || mode.first == 0 || mode.second != kMeetingMode)
        {
            klhelper::Log(klhelper::LogFormat(L"Desktop process: direction change of session %1% "
                                              L"left to the interface") %
                              sessionID,
                          klhelper::LogLevelVerbose);
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_served.count(sessionID) != 0)
        {
            klhelper::Log(
                klhelper::LogFormat(L"Desktop process: session %1% is served already") % sessionID,
                klhelper::LogLevelWarning);
            return;
        }
        klhelper::Log(
            klhelper::LogFormat(L"Desktop process: presenting the screen to the meeting of "
                                L"session %1%") %
                sessionID,
            klhelper::LogLevelInfo);
        // Off the command strand: the person at a Wayland desktop may be
        // asked first.
        if (!m_openings.Begin(
                sessionID, [this, sessionID](const klshared::ScreenOpenings::Abandoned& abandoned)
                { PresentToTheMeeting(sessionID, abandoned); }))
        {
            LogNotOpened(sessionID);
            return;
        }
        m_served[sessionID] = Served{};
        StartWatch();
    }

    void PresentToTheMeeting(std::uint32_t sessionID,
                             const klshared::ScreenOpenings::Abandoned& abandoned)
    {
        std::wstring patternScreen;
        klshared::IncomingScreenSession::Options options =
            ScreenOptions(m_desktop, m_settings.get(), Ending(abandoned), patternScreen);
        options.toMeeting = true;
        if (!patternScreen.empty())
        {
            klhelper::Log(klhelper::LogFormat(L"Desktop process: the meeting of session %1% sees "
                                              L"the pattern screen: %2%") %
                              sessionID % patternScreen,
                          klhelper::LogLevelInfo);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto entry = m_served.find(sessionID);
            if (entry == m_served.end() || Ending(abandoned)())
            {
                return;
            }
            auto screen = std::make_shared<klshared::IncomingScreenSession>(
                klshared::CPseudoSocket::GetOrCreate(sessionID), klhelper::ParticipantIdentifier(),
                klshared::MakeMeetingConnectionInformation(*m_settings), options);
            screen->Start();
            entry->second.screen = std::move(screen);
        }
        // The network side holds the partners' commands of the session while
        // it switches; this process serving the session ends the switch, as
        // after a login.
        ReportSessionMode(sessionID, nullptr, false);
    }

    void StartWatch()
    {
        if (!m_watch)
        {
            m_watch = std::make_unique<klhelper::CThread>([this] { WatchLogins(); });
            m_watch->Start();
        }
    }

    // A login leaves the registry when it ends; one that handed its session
    // on leaves the session to this process's screen, which is opened off
    // this watch (the person at a Wayland desktop may be asked first).
    void WatchLogins()
    {
        klhelper::LogThreadName(L"DesktopSessions");
        while (m_watchStop.Wait(kLoginWatchInterval) == klhelper::CEvent::TimedOut)
        {
            m_watchStop.ResetIf(klhelper::CEvent::TimedOut);
            const std::shared_ptr<klshared::LoginManager> registry =
                klshared::LoginManager::GetInstance();
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto entry = m_served.begin(); entry != m_served.end();)
            {
                Served& served = entry->second;
                if (served.screen)
                {
                    entry = served.screen->HasEnded() ? m_served.erase(entry) : std::next(entry);
                    continue;
                }
                if (!served.login)
                {
                    // Its screen is being opened; a partner who left gives
                    // that up (and closes a dialog still open).
                    const bool opening = m_openings.IsOpening(entry->first);
                    if (opening && !(served.socket && served.socket->IsClosed()))
                    {
                        ++entry;
                        continue;
                    }
                    if (opening)
                    {
                        m_openings.Abandon(entry->first);
                    }
                    entry = m_served.erase(entry);
                    continue;
                }
                if (registry->FindLogin(entry->first))
                {
                    ++entry;
                    continue;
                }
                const std::shared_ptr<klshared::CGeneralSocket> socket = served.login->GetSocket();
                if (!served.login->IsHandedOver() || !socket || socket->IsClosed())
                {
                    entry = m_served.erase(entry);
                    continue;
                }
                const auto param = served.login->GetConnectParam();
                klhelper::Log(klhelper::LogFormat(L"Desktop process: showing the screen to the "
                                                  L"partner of session %1%") %
                                  entry->first,
                              klhelper::LogLevelInfo);
                served.login.reset();
                served.socket = socket;
                if (!m_openings.Begin(entry->first,
                                      [this, sessionID = entry->first, socket,
                                       param](const klshared::ScreenOpenings::Abandoned& abandoned)
                                      { ShowToThePartner(sessionID, socket, param, abandoned); }))
                {
                    LogNotOpened(entry->first);
                    socket->Close(false);
                    entry = m_served.erase(entry);
                    continue;
                }
                ++entry;
            }
        }
    }

    // A session whose screen cannot be opened now (the process ends its
    // sessions, or an opening of the session has not returned) ends here.
    static void LogNotOpened(std::uint32_t sessionID)
    {
        klhelper::Log(klhelper::LogFormat(L"Desktop process: the screen of session %1% cannot "
                                          L"be opened now, the session ends") %
                          sessionID,
                      klhelper::LogLevelWarning);
    }

    // The screen of a session whose login handed it on, once the desktop is
    // opened (on a thread of its own).
    void ShowToThePartner(std::uint32_t sessionID,
                          const std::shared_ptr<klshared::CGeneralSocket>& socket,
                          const std::shared_ptr<klshared::CConnectParam>& param,
                          const klshared::ScreenOpenings::Abandoned& abandoned)
    {
        const std::function<bool()> givenUp =
            Ending([abandoned, socket] { return abandoned() || socket->IsClosed(); });
        const klhelper::ParticipantIdentifier partner(
            static_cast<std::int32_t>(param ? param->partnerID : 0), sessionID);
        std::wstring patternScreen;
        klshared::IncomingScreenSession::Options options =
            ScreenOptions(m_desktop, m_settings.get(), givenUp, patternScreen);
        if (givenUp())
        {
            if (m_watchStop.IsSet() != 1)
            {
                klhelper::Log(klhelper::LogFormat(L"Desktop process: the partner of session %1% "
                                                  L"left while its screen was opened") %
                                  sessionID,
                              klhelper::LogLevelInfo);
            }
            return;
        }
        if (!param || param->GetConnectionMode() != kMeetingMode)
        {
            options.localAccess = klclientbase::RCAccessControlSettings::Load(
                klclientbase::RCAccessControlSettings::Server, m_settings.get());
        }
        // The window of this side's user says so too when the desktop
        // stops being shared during the session.
        options.patternScreenChanged = [this, sessionID, param](const std::wstring& notice)
        { AnnounceToTheInterface(sessionID, param, notice); };
        // Without the display's own screen the partner sees the
        // pattern, and both sides say so.
        if (!patternScreen.empty())
        {
            klhelper::Log(klhelper::LogFormat(L"Desktop process: session %1% shows the "
                                              L"partner the pattern screen: %2%") %
                              sessionID % patternScreen,
                          klhelper::LogLevelInfo);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto entry = m_served.find(sessionID);
        if (entry == m_served.end() || givenUp())
        {
            return;
        }
        entry->second.screen = std::make_shared<klshared::IncomingScreenSession>(
            socket, partner,
            klshared::MakeConnectionInformation(partner, *m_settings, patternScreen), options);
        entry->second.screen->Start();
        ReportSessionMode(sessionID, param, socket->GetSessionFlag());
        AnnounceToTheInterface(sessionID, param, patternScreen);
    }

    // The interface hears of an incoming session once it is logged in: the
    // session's information command (class 2, type 5) makes its incoming
    // session with the control panel from which the user ends it.
    void AnnounceToTheInterface(std::uint32_t sessionID,
                                const std::shared_ptr<klshared::CConnectParam>& param,
                                const std::wstring& patternScreen)
    {
        SendCommand(klshared::MakeSessionInformation(sessionID, param.get(), patternScreen),
                    ProcessTypeInterface);
    }

    // The network side hears that this process serves the session and that
    // this side takes part in its meeting as a participant: it runs the
    // session's own meeting router and registers this side's participant.
    void ReportSessionMode(std::uint32_t sessionID,
                           const std::shared_ptr<klshared::CConnectParam>& param, bool sessionFlag)
    {
        klhelper::BCommand mode(kSessionModeType, kSessionClass, nullptr);
        mode.AddParamUInt(klhelper::ipclink::ParamSessionId, sessionID);
        if (param)
        {
            mode.AddParamUInt(kModeConnectionMode, param->GetConnectionMode());
            AddByte(mode, kModeLanConnection, param->lanConnection ? 1 : 0);
        }
        AddByte(mode, kModeSessionFlag, sessionFlag ? 1 : 0);
        AddByte(mode, kModeParticipant, 1);
        SendCommand(mode, ProcessTypeNetwork);
    }

    static void AddByte(klhelper::BCommand& command, std::uint8_t number, std::uint8_t value)
    {
        command.AddParam(number, &value, 1);
    }

    // A session's login, then its screen; between the two (neither set)
    // its screen is being opened, over the login's socket where it had one.
    struct Served
    {
        std::shared_ptr<klshared::CLoginServer> login;
        std::shared_ptr<klshared::IncomingScreenSession> screen;
        std::shared_ptr<klshared::CGeneralSocket> socket;
    };

    std::shared_ptr<klhelper::ISettings> m_settings;
    const klshared::SharedDesktop m_desktop;
    klhelper::CEvent m_ended{false};
    std::atomic<bool> m_linked{false};
    std::mutex m_mutex;
    std::map<std::uint32_t, Served> m_served;
    klhelper::CEvent m_watchStop{false};
    std::unique_ptr<klhelper::CThread> m_watch;
    klshared::ScreenOpenings m_openings;
};

std::string ArgumentAfter(int argc, char** argv, const char* option)
{
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (std::strcmp(argv[i], option) == 0)
        {
            return argv[i + 1];
        }
    }
    return std::string();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string port = ArgumentAfter(argc, argv, "-IPCport");
    const long number = port.empty() ? 0 : std::strtol(port.c_str(), nullptr, 10);
    if (number <= 0 || number > 65535)
    {
        return 2;
    }
    // Before any thread starts (the keeper is a fork of this process): it
    // gives the person at the display the keyboard and pointer back should
    // this process end while the partner has them switched off.
    bool keeperStarted = true;
    try
    {
        klplatform::LocalInputKeeper::StartForThisProcess();
    }
    catch (const std::runtime_error&)
    {
        keeperStarted = false;
    }
    int status = 0;
    {
        if (!keeperStarted)
        {
            klhelper::Log(
                L"Desktop process: the keeper of the local input cannot be started: "
                L"the partner cannot switch the local input off",
                klhelper::LogLevelWarning);
        }
        // The user's settings hold the machine's passwords for incoming
        // sessions as SRP records.
        auto [settings, loaded] = klgui::CreateUserSettingsGUI();
        if (!loaded)
        {
            klhelper::Log(L"Desktop process: the user settings could not be loaded",
                          klhelper::LogLevelWarning);
        }
        klshared::SetUserSettings(settings);
        // What the platform's desktop code meets (a Wayland stream's memory
        // it cannot read).
        klplatform::SetDesktopLogSink(
            [](klplatform::DesktopLogLevel level, const std::string& message)
            {
                klhelper::Log(L"Desktop process: " + klhelper::Utf8ToWString(message),
                              level == klplatform::DesktopLogLevel::Info
                                  ? klhelper::LogLevelInfo
                                  : klhelper::LogLevelWarning);
            });
        const klshared::SharedDesktop desktop = klshared::SharedDesktop::Choose(
            settings->GetBool(klgui::UserSettingsGUIKeys::DesktopStandIn));
        klhelper::Log(
            klhelper::LogFormat(L"Desktop process: sharing %1%") % desktop.Describe(),
            desktop.RefusalText().empty() ? klhelper::LogLevelInfo : klhelper::LogLevelWarning);
        // A desktop that cannot be shared refuses each session's partner in
        // words rather than showing the pattern screen.
        klshared::SetDesktopRefusal(desktop.RefusalText());
        auto link = std::make_shared<DesktopLink>(settings, desktop);
        InterProcessBase::SetEndpoint(link);
        if (link->Connect(static_cast<std::uint16_t>(number), true))
        {
            link->EnableCommandProcessing(true);
            link->WaitForTheEnd();
        }
        else
        {
            status = 1;
        }
        // Logins still running end while the link can still carry their end.
        klshared::LoginManager::GetInstance()->Shutdown();
        link->StopSessions();
        InterProcessBase::ShutdownIPC(ReasonUserEnd);
        InterProcessBase::SetEndpoint(nullptr);
        klshared::SetUserSettings(nullptr);
    }
    klhelper::CIOService::Shutdown();
    klhelper::CIOService::Destroy();
    return status;
}
