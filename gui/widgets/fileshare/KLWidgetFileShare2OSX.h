#pragma once

#include <memory>
#include <utility>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/fileshare/KLWidgetFileShareMediator.h"

namespace klgui
{

// The file-share widget (type 1024) of this program: a box in the panel
// whose line says where the session's files are shared meanwhile. Any
// thread.
class KLWidgetFileShare2OSX : public MacWidget<IKLWidget, KLWidgetFileShareMediator>
{
public:
    static constexpr int kResizeMode = 0;

    KLWidgetFileShare2OSX(std::weak_ptr<IControl> control, bool collapsed)
        : MacWidget(kWidgetTypeFileShare, std::move(control), kResizeMode, collapsed)
    {
    }
};

}  // namespace klgui
