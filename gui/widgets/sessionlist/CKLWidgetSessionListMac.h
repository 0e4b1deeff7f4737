#pragma once

#include <memory>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListMediator.h"

namespace klgui
{

class CServerClientBaseGUI;

// The session-list widget (type 256) of this program: a box in the panel,
// titled for a meeting ("Participants") or another session ("Session
// list"), whose line says that the list is not available yet. Any thread.
class CKLWidgetSessionListMac : public MacWidget<IKLWidget, KLWidgetSessionListMediator>
{
public:
    static constexpr int kResizeMode = 3;

    CKLWidgetSessionListMac(std::weak_ptr<IControl> control, bool collapsed,
                            const std::shared_ptr<CServerClientBaseGUI>& session);
};

}  // namespace klgui
