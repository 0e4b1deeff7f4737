// The desktop process of an OS session, as far as this platform has one: it
// links to the service as process type 4 at the port that "-IPCport" names
// and runs until the service sends Control_TerminateProcess (or the link
// breaks). It runs the partner login of every incoming session that the
// service announces (class 2, type 1): the service routes the partner's
// session commands of an incoming session to this process, so the login
// server must live here. Screen capture and input belong to the real desktop
// process, which this platform does not have.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "core/io/CIOService.h"
#include "core/logging/Logging.h"
#include "core/threads/CEvent.h"
#include "core/wire/BCommand.h"
#include "ipc/InterProcessShared.h"
#include "session/login/CLoginServer.h"
#include "session/login/LoginManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/classes/UserSettingsKeys.h"

namespace
{

using namespace klinterprocessbase;

constexpr std::uint8_t kSessionStartType = 1;
constexpr std::uint8_t kSessionIDParam = 252;

// Threads: the link's command strand runs every Process* operation; the
// login servers run on their own threads.
class DesktopLink : public klshared::InterProcessShared
{
public:
    explicit DesktopLink(std::shared_ptr<klhelper::ISettings> settings)
        : InterProcessShared(ProcessTypeDesktop, settings), m_settings(std::move(settings))
    {
    }

    // Waits until the service ends this process or the link is gone.
    void WaitForTheEnd() { m_ended.Wait(); }

    void RegisterHandler(int, const CommandTypeSet&, const IpcCommandHandle&) override {}

protected:
    void ProcessSessionManagerCommand(const std::shared_ptr<klhelper::BCommand>& command) override
    {
        if (command->GetCommandType() == kSessionStartType)
        {
            StartLogin(*command);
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

private:
    // The partner login of a new incoming session; its socket is created
    // here, on the command strand, before any of the partner's commands for
    // the session can be delivered.
    void StartLogin(const klhelper::BCommand& start)
    {
        const std::uint32_t sessionID = start.GetParamUInt(kSessionIDParam).second;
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
        login->Start(start, sessionID);
    }

    std::shared_ptr<klhelper::ISettings> m_settings;
    klhelper::CEvent m_ended{false};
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
    int status = 0;
    {
        // The user's settings hold the machine's passwords for incoming
        // sessions as SRP records.
        auto [settings, loaded] = klgui::CreateUserSettingsGUI();
        if (!loaded)
        {
            klhelper::Log(L"Desktop process: the user settings could not be loaded",
                          klhelper::LogLevelWarning);
        }
        klshared::SetUserSettings(settings);
        auto link = std::make_shared<DesktopLink>(settings);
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
        InterProcessBase::ShutdownIPC(ReasonUserEnd);
        InterProcessBase::SetEndpoint(nullptr);
        klshared::SetUserSettings(nullptr);
    }
    klhelper::CIOService::Shutdown();
    klhelper::CIOService::Destroy();
    return status;
}
