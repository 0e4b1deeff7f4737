/*
 * Maps a widget type to a new macOS widget object. The switch picks the concrete class, and Make
 * builds it and hands the same object back both as the widget and as its view.
 */
#include "gui/widgets/manager/WidgetFactoryTable.h"

#include "gui/widgets/audioconference/KLWidgetAudioConferenceOSX.h"
#include "gui/widgets/backmonitor/CKLWidgetBackmonitorMac.h"
#include "gui/widgets/chat/CKLWidgetChatMac.h"
#include "gui/widgets/fileshare/KLWidgetFileShare2OSX.h"
#include "gui/widgets/sessionlist/CKLWidgetSessionListMac.h"
#include "gui/widgets/video/CKLWidgetVideoMac.h"
#include "gui/widgets/whiteboard/CKLWidgetWhiteboardMac.h"

namespace klgui
{
namespace
{

// Hands the new widget out twice: as the widget and as its view.
template <class Widget, class... Arguments>
std::shared_ptr<IKLWidget> Make(std::shared_ptr<IKLWidgetView>& view, Arguments&&... arguments)
{
    auto widget = std::make_shared<Widget>(std::forward<Arguments>(arguments)...);
    // Both pointers share one reference count, so the object lives until the widget side and the
    // view side have both let go.
    view = widget;
    return widget;
}

}  // namespace

std::shared_ptr<IKLWidget> MakeWidgetOfType(WidgetType type,
                                            const std::shared_ptr<IControl>& control,
                                            const std::shared_ptr<CServerClientBaseGUI>& session,
                                            bool collapsed, std::shared_ptr<IKLWidgetView>& view)
{
    // Passed on weakly, so this argument alone does not keep the panel alive.
    const std::weak_ptr<IControl> panel = control;
    switch (type)
    {
        case kWidgetTypeChat:
            return Make<CKLWidgetChatMac>(view, panel, collapsed);
        case kWidgetTypeAudioConference:
            return Make<KLWidgetAudioConferenceOSX>(view, panel, collapsed);
        case kWidgetTypeVideo:
            return Make<CKLWidgetVideoMac>(view, panel, collapsed);
        case kWidgetTypeBackMonitor:
            return Make<CKLWidgetBackmonitorMac>(view, panel, collapsed);
        case kWidgetTypeWhiteboard:
            return Make<CKLWidgetWhiteboardMac>(view, panel, collapsed);
        case kWidgetTypeSessionList:
            // The one constructor here that also takes the session.
            return Make<CKLWidgetSessionListMac>(view, panel, collapsed, session);
        case kWidgetTypeFileShare:
            return Make<KLWidgetFileShare2OSX>(view, panel, collapsed);
        default:
            // `view` is not written on this path, so it still holds whatever the caller put in.
            return nullptr;
    }
}

}  // namespace klgui
