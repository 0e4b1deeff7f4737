#include "gui/server/panel/MeetingWindowBlacklist.h"

#include <optional>
#include <string>

#include "core/logging/Logging.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerGUI.h"
#include "platform/application/windows/WindowView.h"

namespace klgui
{
namespace
{

// The desktop process knows windows by their X window id, which the
// desktop view gives each window it draws; the printer alone draws no
// window on the display, so there is nothing to paint out.
void SendByNativeId(std::int64_t window, bool add)
{
    klplatform::FindNativeWindowId(
        window,
        [window, add](std::optional<std::uint64_t> nativeId)
        {
            if (!nativeId)
            {
                klhelper::Log(L"Meeting blacklist: window " + std::to_wstring(window) +
                                  L" has no window on the display, nothing to " +
                                  (add ? L"hide" : L"show again"),
                              klhelper::LogLevelVerbose);
                return;
            }
            const auto gui = GetServerGUI();
            if (!gui)
            {
                return;
            }
            const auto id = static_cast<std::int64_t>(*nativeId);
            if (add)
            {
                gui->AddWindowToMeetingBlacklist(id);
            }
            else
            {
                gui->RemoveWindowFromMeetingBlacklist(id);
            }
        });
}

}  // namespace

std::shared_ptr<const WidgetWindowBlacklist> CreateIncomingWindowBlacklist()
{
    auto blacklist = std::make_shared<WidgetWindowBlacklist>();
    blacklist->add = [](std::int64_t window) { SendByNativeId(window, true); };
    blacklist->remove = [](std::int64_t window) { SendByNativeId(window, false); };
    blacklist->isMeetingPanel = []
    {
        const auto panel = CServerControl::GetInstance();
        return panel && panel->GetConnectionMode() == CControlMac::kMeetingMode;
    };
    return blacklist;
}

}  // namespace klgui
