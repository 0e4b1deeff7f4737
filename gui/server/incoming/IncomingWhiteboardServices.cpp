#include "gui/server/incoming/IncomingWhiteboardServices.h"

#include "gui/server/SessionManagerServer.h"

namespace klgui
{

void FillIncomingWhiteboardServices(WhiteboardServices& services)
{
    services.hasIncomingMeetingSession = []
    {
        // Peek: asking must not make the manager of a process without one.
        const auto manager = SessionManagerServer::Peek();
        return manager && manager->FindMeetingSession() != nullptr;
    };
}

}  // namespace klgui
