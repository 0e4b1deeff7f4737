#include "gui/client/controller/OutgoingWhiteboardServices.h"

#include <memory>
#include <utility>

#include "gui/client/controller/CClient.h"

namespace klgui
{

WhiteboardServices MakeOutgoingWhiteboardServices()
{
    WhiteboardServices services;
    services.partnerParticipant = [](const std::shared_ptr<CServerClientBaseGUI>& session)
    {
        const auto client = std::dynamic_pointer_cast<CClient>(session);
        return client ? client->GetParticipantIdentifier() : klhelper::InvalidParticipantIdentifier;
    };
    services.installGenerator = [](const std::shared_ptr<CServerClientBaseGUI>& session,
                                   std::shared_ptr<CRenderCommandGenerator> generator)
    {
        const auto client = std::dynamic_pointer_cast<CClient>(session);
        if (!client)
        {
            return false;
        }
        client->SetWhiteboardStrokeGenerator(std::move(generator));
        return true;
    };
    return services;
}

}  // namespace klgui
