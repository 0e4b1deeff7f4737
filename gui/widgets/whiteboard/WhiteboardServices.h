#pragma once

#include <functional>
#include <memory>

#include "core/identity/ParticipantIdentifier.h"

namespace klgui
{

class CRenderCommandGenerator;
class CServerClientBaseGUI;

// What the whiteboard needs of the session sides: the outgoing side's
// entries are filled by gui/client/controller/OutgoingWhiteboardServices.cpp,
// the incoming side's by gui/server/incoming/IncomingWhiteboardServices.cpp, and both
// are installed by program/WidgetManagerServices.cpp. An empty entry
// answers empty or false. Any thread.
struct WhiteboardServices
{
    // The participant an outgoing session is connected to, whom its draw
    // commands are addressed to; the invalid one for any other session.
    std::function<klhelper::ParticipantIdentifier(const std::shared_ptr<CServerClientBaseGUI>&)>
        partnerParticipant;
    // Hands the generator to an outgoing session, which feeds it the input
    // of its remote screen; false for any other session.
    std::function<bool(const std::shared_ptr<CServerClientBaseGUI>&,
                       std::shared_ptr<CRenderCommandGenerator>)>
        installGenerator;
    // Whether this process holds an incoming meeting session: there the
    // overlay follows the right to create one, not the session's direction.
    std::function<bool()> hasIncomingMeetingSession;
};

void SetWhiteboardServices(WhiteboardServices services);
// A copy of the installed services.
WhiteboardServices GetWhiteboardServices();

}  // namespace klgui
