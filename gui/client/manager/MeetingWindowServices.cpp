// The meeting window's services in the running program: the meeting client
// starts the connection, the client sessions end or close it, and the user
// defaults keep the name.

#include "app/dispatch/MainThreadDispatcher.h"
#include "app/environment/UserNames.h"
#include "core/bytes/PropertyValue.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/manager/ClientSessions.h"
#include "gui/client/manager/MeetingWindowController.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/client/manager/SessionManagerMeetingClient.h"
#include "session/connect/CConnectParam.h"
#include "session/login/CLogin.h"
#include "session/login/LoginManager.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{
namespace
{

const wchar_t* const kMeetingNameSetting = L"Meeting_UserName";

std::shared_ptr<CClient> MeetingSessionOf(std::uint32_t sessionID)
{
    const auto sessions = ClientSessions::Peek();
    return sessions ? sessions->FindSession(sessionID) : nullptr;
}

}  // namespace

MeetingWindowServices MeetingWindowServices::Product()
{
    MeetingWindowServices services;
    services.makeParam = [](const std::wstring& meeting)
    {
        return klshared::CreateConnectParamForMode(meeting, klshared::kMeetingConnection,
                                                   SessionManagerClient::GetInstance().get());
    };
    services.connect = [](const std::shared_ptr<klshared::CConnectParam>& param)
    { return SessionManagerMeetingClient::GetInstance()->Connect(param, nullptr); };
    services.leave = [](std::uint32_t sessionID)
    {
        if (const auto session = MeetingSessionOf(sessionID))
        {
            session->CloseByUser(false);
            return true;
        }
        // No session yet: the login still runs. Its end tells the network
        // side and waits for the login's thread.
        const auto logins = klshared::LoginManager::GetInstance();
        const auto login = sessionID != 0 && logins ? logins->FindLogin(sessionID) : nullptr;
        if (login)
        {
            login->SendLoginEndToGUI();
        }
        return login != nullptr;
    };
    services.readName = [] { return klshared::GetDefaultMeetingUserName(); };
    services.storeName = [](const std::wstring& name)
    {
        KLUserDefaults::GetKLUserDefaults()->SetObjectForKey(klhelper::PropertyValue(name),
                                                             kMeetingNameSetting);
    };
    services.post = [](std::function<void()> work)
    { MainThreadDispatcher::GetInstance()->Post(work); };
    services.watchSessionEnds = [](std::function<void(std::uint32_t)> ended)
    {
        return std::shared_ptr<void>(std::make_shared<boost::signals2::scoped_connection>(
            ClientSessions::GetInstance()->ConnectSessionGone(std::move(ended))));
    };
    return services;
}

}  // namespace klgui
