#include "gui/server/panel/MeetingWindowBlacklist.h"

#include "gui/server/CServerControl.h"
#include "gui/server/CServerGUI.h"

namespace klgui
{

std::shared_ptr<const WidgetWindowBlacklist> CreateIncomingWindowBlacklist()
{
    auto blacklist = std::make_shared<WidgetWindowBlacklist>();
    blacklist->add = [](std::int64_t window)
    {
        if (const auto gui = GetServerGUI())
        {
            gui->AddWindowToMeetingBlacklist(window);
        }
    };
    blacklist->remove = [](std::int64_t window)
    {
        if (const auto gui = GetServerGUI())
        {
            gui->RemoveWindowFromMeetingBlacklist(window);
        }
    };
    blacklist->isMeetingPanel = []
    {
        const auto panel = CServerControl::GetInstance();
        return panel && panel->GetConnectionMode() == CControlMac::kMeetingMode;
    };
    return blacklist;
}

}  // namespace klgui
