#include "gui/client/manager/OutgoingSessionListServices.h"

#include <memory>
#include <string>

#include "gui/client/controller/CClient.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/client/window/CConnectionInfo.h"

namespace klgui
{

namespace
{

// A row's connection-information window: it stands alone (no remote
// desktop, no parent window) and closes with its holder.
class RowConnectionInfo : public IConnectionInfoWindow
{
public:
    RowConnectionInfo(const std::shared_ptr<CServerClientBaseGUI>& session,
                      const std::wstring& partnerName)
        : m_window(session, std::weak_ptr<CRemoteDesktop>(), partnerName)
    {
    }
    void Show() override { m_window.Show(); }

private:
    CConnectionInfo m_window;
};

}  // namespace

void FillOutgoingSessionListServices(SessionListServices& services)
{
    services.anyOutgoingSessionBusy = []
    {
        const auto manager = SessionManagerClient::Peek();
        return manager && manager->AnySessionBusy();
    };
    services.findOutgoingSession =
        [](std::uint32_t sessionID) -> std::shared_ptr<CServerClientBaseGUI>
    {
        const auto manager = SessionManagerClient::Peek();
        return manager ? manager->FindSessionByID(sessionID) : nullptr;
    };
    services.closeFileTransfer = [](const std::shared_ptr<CServerClientBaseGUI>& session)
    {
        if (const auto client = std::dynamic_pointer_cast<CClient>(session))
        {
            client->CloseFileTransferWindow();
        }
    };
    services.makeConnectionInfo =
        [](const std::shared_ptr<CServerClientBaseGUI>& session,
           const std::wstring& partnerName) -> std::shared_ptr<IConnectionInfoWindow>
    { return std::make_shared<RowConnectionInfo>(session, partnerName); };
}

}  // namespace klgui
