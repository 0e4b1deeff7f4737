#include "network/ipc/LocalIpcNetwork.h"

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "network/ipc/PartnerTextStore.h"

namespace klnetwork
{

LocalIpcNetwork::LocalIpcNetwork(std::weak_ptr<CInterProcessNetwork> server)
    : m_server(std::move(server))
{
}

void LocalIpcNetwork::SendToProcesses(const klhelper::BCommand& command, std::uint32_t processMask,
                                      int userID)
{
    if (const auto server = m_server.lock())
    {
        klhelper::BCommand copy(command);
        server->SendToProcesses(copy, processMask, userID, false);
    }
}

void LocalIpcNetwork::SendToOSSession(const klhelper::BCommand& command, int osSession)
{
    SendToProcesses(command, klhelper::ipclink::ProcessTypeInterface, osSession);
}

std::wstring LocalIpcNetwork::TakePendingText(std::uint32_t machineID, int sessionNumber)
{
    return GetPartnerTextStore()->TakePartnerText(machineID,
                                                  static_cast<std::uint32_t>(sessionNumber));
}

}  // namespace klnetwork
