#pragma once

#include <memory>

namespace klgui
{

class CServerClientBaseGUI;
struct BackMonitorServices;

// The own participant of an outgoing session asks to present its screen, as
// its own row of the participant list does: a nomination while nobody
// presents, else a handover from the presenter. Logs and does nothing for a
// session without participants. Main thread.
void NominateOwnPresenter(const std::shared_ptr<CServerClientBaseGUI>& session);

// The back monitor's nomination of the outgoing side.
void FillOutgoingBackMonitorServices(BackMonitorServices& services);

}  // namespace klgui
