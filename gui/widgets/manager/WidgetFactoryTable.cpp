#include "gui/widgets/manager/WidgetFactoryTable.h"

#include "gui/widgets/base/IKLWidget.h"

namespace klgui
{

std::shared_ptr<IKLWidget> MakeWidgetOfType(
    WidgetType /*type*/, const std::shared_ptr<IControl>& /*control*/,
    const std::shared_ptr<CServerClientBaseGUI>& /*session*/, bool /*collapsed*/,
    std::shared_ptr<IKLWidgetView>& /*view*/)
{
    return nullptr;
}

}  // namespace klgui
