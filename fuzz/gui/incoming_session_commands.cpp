// What reaches the incoming side from outside: the service's session
// information and conference information (class 2, types 5 and 21), its
// per-session and meeting commands, and the partner's session commands
// with combined commands of any nesting, as a run of command records. Each record goes to
// the incoming-session manager first, then to the panel of incoming sessions
// and the session of the input.
// Nothing may crash or read past the input; no IPC link is installed, so
// nothing leaves the process.
#include <cstdint>
#include <memory>

#include "core/wire/BCommand.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"
#include "fuzz/FuzzSupport.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/SessionManagerServer.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/connect/CConnectParam.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    // The session's data transceiver is made as in the application.
    klgui::IDataTransceiverManagerGUI::SetFactory(&klgui::DataTransceiverManagerGUI::Create);
    const auto manager = klgui::SessionManagerServer::GetInstance();
    auto param = klshared::CreateConnectParam(manager.get(), false);
    param->sessionID = 1;
    param->connectionMode = 1;
    const auto session = klgui::CServerThreadInfo::CreateForSessionID(param, 1);
    manager->InsertSession(1, session);
    klfuzz::ForEachCommandRecord(
        data, size, 64,
        [&](const klhelper::BCommand& record)
        {
            const auto command = std::make_shared<klhelper::BCommand>(record);
            if (manager->HandleIpcCommand(command))
            {
                return;
            }
            // The panel takes the service's control command 8 and leaves the rest.
            if (const auto panel = klgui::CServerControl::GetInstance())
            {
                panel->HandleCommand(command);
            }
            const std::uint8_t commandClass =
                command->GetParamUChar(klhelper::BCommand::kParamCommandClass).second;
            // The service's per-session commands and the meeting commands
            // (presenter switch and handover) reach the session's link entry.
            if (commandClass == 2 || commandClass == 6)
            {
                session->HandleIpcCommand(command);
                return;
            }
            session->Received_KLCommand(command);
        });
    manager->Shutdown();
    // The panel's window must not outlive the window registry at exit, nor
    // the widgets it made (the audio conference's boxes hold the audio
    // devices) the process's audio stand-in.
    klgui::CServerControl::SetInstance(nullptr);
    klgui::CWidgetManager::ReleaseInstance();
    return 0;
}
