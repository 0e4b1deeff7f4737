#include "gui/widgets/backmonitor/OwnPresenterNomination.h"

#include "core/logging/Logging.h"
#include "gui/widgets/backmonitor/BackMonitorServices.h"
#include "gui/widgets/sessionlist/entries/CSessionListMeetingParticipantEntry.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{

void NominateOwnPresenter(const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const auto manager = session ? session->GetParticipantManager() : nullptr;
    if (!manager)
    {
        klhelper::Log(L"NominateOwnPresenter: the session has no participants to present to",
                      klhelper::LogLevelWarning);
        return;
    }
    CSessionListMyselfParticipantEntry own(session, manager->GetMyParticipantIdentifier());
    own.ChangePresenter();
}

void FillOutgoingBackMonitorServices(BackMonitorServices& services)
{
    services.nominateOwnPresenter = NominateOwnPresenter;
}

}  // namespace klgui
