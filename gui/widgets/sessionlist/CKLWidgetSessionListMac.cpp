#include "gui/widgets/sessionlist/CKLWidgetSessionListMac.h"

#include <utility>

#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{
namespace
{
constexpr std::uint32_t kSessionListMeetingMode = 9;
}  // namespace

CKLWidgetSessionListMac::CKLWidgetSessionListMac(
    std::weak_ptr<IControl> control, bool collapsed,
    const std::shared_ptr<CServerClientBaseGUI>& session)
    : MacWidget(kWidgetTypeSessionList, std::move(control), kResizeMode, collapsed)
{
    const auto param = session ? session->GetConnectParam() : nullptr;
    const bool meeting = param && param->GetConnectionMode() == kSessionListMeetingMode;
    SetTitle(TranslateStringID(meeting ? L"IDS_WIDGET_SESSIONLIST_TITLE"
                                       : L"IDS_WIDGET_SESSIONLIST_TITLE_RC"));
}

}  // namespace klgui
