#pragma once

#include <memory>
#include <utility>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/chat/KLWidgetChatMediator.h"

namespace klgui
{

// The session chat widget (type 1) of this program: a box in the panel
// whose line says that the chat is not available yet. Any thread.
class CKLWidgetChatMac : public MacWidget<IKLWidget, KLWidgetChatMediator>
{
public:
    static constexpr int kResizeMode = 3;

    CKLWidgetChatMac(std::weak_ptr<IControl> control, bool collapsed)
        : MacWidget(kWidgetTypeChat, std::move(control), kResizeMode, collapsed)
    {
    }
};

}  // namespace klgui
