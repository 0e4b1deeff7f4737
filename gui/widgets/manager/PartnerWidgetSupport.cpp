/*
 * Sorts a partner's support for a widget type into three answers, looking at the session's state
 * first and the type second.
 */
#include "gui/widgets/manager/PartnerWidgetSupport.h"

#include "session/endpoint/CServerClientBase.h"

namespace klgui
{

int IsWidgetSupportedByPartner(const klshared::CServerClientBase& session, WidgetType type)
{
    // Comes first, so even plain types answer undetermined while inactive.
    if (!session.IsActive())
    {
        return kWidgetSupportUndetermined;
    }
    if (type != kWidgetTypeAudioConference)
    {
        return kWidgetSupported;
    }
    return session.IsPartnerCapability29() || session.IsPartnerCapability30() ? kWidgetSupported
                                                                              : kWidgetNotSupported;
}

}  // namespace klgui
