#include "gui/server/incoming/IncomingAudioConferenceServices.h"

#include <memory>

#include "gui/server/CServerGUI.h"
#include "gui/server/SessionManagerServer.h"

namespace klgui
{

void FillAudioConferenceServices(AudioConferenceServices& services)
{
    services.sendCommandToAllIncoming = [](const klhelper::BCommand& command)
    { return SessionManagerServer::GetInstance()->SendCommandToAll(command); };
    services.setSocketParameterForAll = [](std::uint32_t key, std::int64_t value)
    { SessionManagerServer::GetInstance()->SetSocketParameterForAll(key, value); };
    services.voipManager = []() -> std::shared_ptr<klmultimedia::VoIPManager>
    {
        const auto server = GetServerGUI();
        return server ? server->GetMediaContext() : nullptr;
    };
}

}  // namespace klgui
