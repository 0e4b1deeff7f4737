// A supporter's commands to an incoming remote-support session: a run of
// command records, each delivered as the session's pseudo socket would
// (class 4 as it came, any other class as a class-12 command), to a fresh
// session whose main stream the partner has subscribed. The handshake,
// the module manager's lists and the send-file module's data-transceiver
// commands parse what the partner sent; the session must stay in one of
// its states and nothing may be written (the session has no download
// folder).
#include <cstdint>
#include <memory>

#include "core/identity/ProductEdition.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/server/remotesupport/CSessionIncomingRemoteSupport.h"
#include "gui/server/remotesupport/RSModuleManager_Server.h"
#include "gui/server/remotesupport/sendfile/CSendFileModule_Server.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace
{

constexpr std::uint32_t kSupportSession = 4700;

// Timers that never fire: one run has no time.
class StillTimers : public klgui::GuiTimerSource
{
public:
    class Timer : public klgui::GuiTimer
    {
    public:
        void Cancel() override {}
    };
    std::unique_ptr<klgui::GuiTimer> Start(std::chrono::milliseconds, Function) override
    {
        return std::make_unique<Timer>();
    }
};

bool IsSessionState(std::uint32_t state)
{
    return state == 2 || state == 4 || state == 8 || state == 16 || state == 32;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klhelper::SetEdition(2);
    const auto endpoint = std::make_shared<kltest::FakeIpcEndpoint>(2, 1);
    kltest::ScopedSessionEndpoint installed(endpoint);
    const auto socket = klshared::CPseudoSocket::Create();
    socket->SetSocketID(kSupportSession);
    const auto param = klshared::CreateConnectParam(nullptr, false);
    param->sessionID = kSupportSession;
    param->connectionMode = 10;
    param->accessControl = klclientbase::RCAccessControl(0);
    const klhelper::ParticipantIdentifier own(100, kSupportSession);
    const klhelper::ParticipantIdentifier partner(200, kSupportSession);
    const auto participants = param->GetParticipantManager();
    participants->SetMyParticipantIdentifier(own);
    participants->Received_MeetingCommand(kltest::ScriptedNetworkSide::SynchronizationComplete());

    klremotesupport::RemoteSupportEnvironment environment;
    environment.timers = std::make_shared<StillTimers>();
    environment.postToIO = [](std::function<void()> work) { work(); };
    environment.postToMain = [](std::function<void()> work) { work(); };
    environment.isMainThread = [] { return true; };
    environment.sendIpc = [](const klhelper::BCommand&, std::uint32_t) {};
    environment.showSetupTimeoutBox = [] {};
    environment.downloadFolder = [] { return std::string(); };
    environment.translate = [](const wchar_t* id) { return std::wstring(id); };
    {
        const auto session = klremotesupport::CSessionIncomingRemoteSupport::Create(
            socket, param, std::make_shared<klremotesupport::RSModuleServerFactory>(environment),
            environment);
        session->ConnectStreamSignals();
        session->CreateModuleStream(14);
        participants->Received_MeetingCommand(
            kltest::ScriptedNetworkSide::RegisterStream(501, own, 14));
        participants->Received_MeetingCommand(
            kltest::ScriptedNetworkSide::Subscribe(501, partner, true, partner));

        klfuzz::ForEachCommandRecord(data, size, 64,
                                     [&](const klhelper::BCommand& record)
                                     {
                                         auto command =
                                             std::make_shared<klhelper::BCommand>(record);
                                         if (command->GetParamUChar(254).second != 4)
                                         {
                                             const std::uint8_t rsClass = 12;
                                             command->AddParam(254, &rsClass, 1);
                                         }
                                         session->TakeSocketCommand(command);
                                         klfuzz::Require(IsSessionState(session->GetState()));
                                     });
        socket->Close(false);
    }
    klremotesupport::RSModuleManager_Server::RemoveForSession(kSupportSession);
    return 0;
}
