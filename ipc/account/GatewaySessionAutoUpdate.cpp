#include "ipc/account/GatewaySessionAutoUpdate.h"

#include "network/sessions/registry/KLSessionInformationManager.h"

namespace klinterprocessbase
{

int GatewaySessionAutoUpdate::SessionCount()
{
    // The registry is a function-local static: its first use creates it once.
    return static_cast<int>(
        klnetwork::KLSessionInformationManager::GetInstance().GetNumberOfOpenSessions());
}

}  // namespace klinterprocessbase
