// The network side's session commands as the interface's session handlers
// read them: each command record of the input is made a class-2 command of
// session 7 and goes to the session-information and the conference and
// bandwidth handlers of a manager that has that session; its parameter 2 is
// also read as a list of capacity records. Nothing may fail.
#include <cstdint>
#include <memory>

#include "core/errors/CException.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "fuzz/FuzzSupport.h"
#include "gui/client/ipc/IpcServerCommandHandler.h"
#include "gui/client/ipc/ServerClientBaseGuiCommandHandler.h"
#include "session/connect/CConnectParam.h"
#include "session/connect/ISessionManager.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace
{

constexpr std::uint32_t kFuzzHandlerSession = 7;

class FuzzSession : public klgui::CServerClientBaseGUI
{
public:
    using CServerClientBaseGUI::CServerClientBaseGUI;
    int GetEndpointSide() const override { return 1; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
};

class FuzzManager : public klshared::ISessionManager
{
public:
    std::shared_ptr<klshared::CServerClientBase> FindServerClientBase(std::uint32_t id) override
    {
        return id == kFuzzHandlerSession ? session : nullptr;
    }
    void AddSession() override {}
    std::shared_ptr<klshared::CServerClientBase> GetMeetingSession() override { return nullptr; }

    std::shared_ptr<FuzzSession> session;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const auto manager = std::make_shared<FuzzManager>();
    auto param = klshared::CreateConnectParam(manager.get(), false);
    param->sessionID = kFuzzHandlerSession;
    manager->session = std::make_shared<FuzzSession>(param);
    manager->session->SetSelfReference(manager->session);

    klgui::SessionHandlerEnvironment environment;
    environment.settings = [] { return std::shared_ptr<klhelper::ISettings>(); };
    environment.localIPv4 = [] { return 0x7f000001u; };
    environment.requestMessage = [](int) {};
    klgui::IpcServerCommandHandler information(
        std::make_shared<klgui::IpcClientServerBaseCommandHandlerImpl>(manager, environment));
    klgui::ServerClientBaseGuiCommandHandler conference(manager, 2);

    klfuzz::ForEachCommandRecord(
        data, size, 32,
        [&](klhelper::BCommand& record)
        {
            klhelper::AddParamUInt8(record, 254, 2);
            record.AddParamUInt(252, kFuzzHandlerSession);
            const auto command = std::make_shared<klhelper::BCommand>(record);
            information.HandleCommand(command);
            conference.HandleCommand(command);
            try
            {
                klgui::ServerClientBaseGuiCommandHandler::ReadClientCapacities(record.GetParam(2));
            }
            catch (const klhelper::CException&)
            {
            }
        });
    return 0;
}
