#include "gui/server/CServerControl.h"

#include "platform/process/SharedSlot.h"

namespace klgui
{
namespace
{

klplatform::SharedSlot<CServerControl> g_serverControl;

}  // namespace

std::shared_ptr<CServerControl> CServerControl::GetInstance()
{
    return g_serverControl.Get();
}

void CServerControl::SetInstance(std::shared_ptr<CServerControl> control)
{
    g_serverControl.Set(std::move(control));
}

}  // namespace klgui
