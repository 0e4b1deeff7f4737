/*
 * Forwards the two queries of the public-key method to the process-wide control center link and
 * moves the answer callback along; no state is kept here, so when and where an answer runs is up
 * to the link.
 */
#include "gui/server/ManagementQueriesLink.h"

#include "ipc/manageddevice/ControlCenterIPCImplementation.h"

namespace klgui
{

void ManagementQueriesLink::RequestRights(const ManagementID& management,
                                          std::function<void(std::uint32_t)> answer)
{
    Kolmarinth_ManagedDevice::GetControlCenterIPC()->RequestFlags(management, std::move(answer));
}

void ManagementQueriesLink::RequestPublicKey(
    const ManagementID& management,
    std::function<void(std::shared_ptr<klencrypt::CryptoKeyRSA>)> answer)
{
    Kolmarinth_ManagedDevice::GetControlCenterIPC()->RequestKey(management, std::move(answer));
}

}  // namespace klgui
