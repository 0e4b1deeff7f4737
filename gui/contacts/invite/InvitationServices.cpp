#include "gui/contacts/invite/InvitationServices.h"

#include "app/dispatch/MainThreadCall.h"
#include "app/mainwindow/TrayNotification.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/ads/CAdHandler.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "session/securenetwork/SecureNetwork.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/MeetingAccessControlSettings.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
namespace
{

namespace keys = klshared::UserSettingsKeys;

// The in-app messages' trigger of a sent invitation.
constexpr int kInvitationTrigger = 5;

InvitationSettings ReadInvitationSettings()
{
    InvitationSettings values;
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return values;
    }
    const auto has = [&settings](const wchar_t* key)
    { return settings->IsPropertyRegistered(key); };
    if (has(L"MsgBoxDefaultTimeout"))
    {
        values.messageBoxTimeoutSeconds = settings->GetUInt(L"MsgBoxDefaultTimeout");
    }
    if (has(keys::BuddyNotificationTimeout))
    {
        values.notificationTimeoutMilliseconds = settings->GetUInt(keys::BuddyNotificationTimeout);
    }
    if (has(keys::VC_ShareVideo))
    {
        values.shareVideo = settings->GetBool(keys::VC_ShareVideo);
    }
    if (has(keys::AccessControl_AC_AllowOutgoingConnections))
    {
        values.allowOutgoingConnections =
            settings->GetBool(keys::AccessControl_AC_AllowOutgoingConnections);
    }
    // The custom mode takes its items from their own keys.
    klclientbase::MeetingAccessControl rules(0);
    klclientbase::ReadMeetingAccessControlFromSettings(rules, *settings);
    values.meetingJoinRestricted =
        rules.GetItem(klclientbase::MeetingAccessControl::JoinMeeting) != 0;
    return values;
}

}  // namespace

InvitationServices MakeDefaultInvitationServices()
{
    InvitationServices services;
    services.sendToService = [](klhelper::BCommand& command)
    {
        const auto endpoint = klshared::GetSettingsIpcEndpoint();
        if (!endpoint)
        {
            return false;
        }
        endpoint->SendCommand(command, klshared::ISettingsIpcEndpoint::kServiceProcessType);
        return true;
    };
    services.ownMachineID = []() -> std::uint32_t
    {
        const auto settings = klshared::GetUserSettings();
        return settings && settings->IsPropertyRegistered(L"ClientIdOfSession")
                   ? settings->GetUInt(L"ClientIdOfSession")
                   : 0;
    };
    services.signedInAccount = []
    {
        const auto root = CBListRoot::GetInstance();
        return root ? root->GetAccountProperties() : klbuddytypes::tAccountProperties();
    };
    services.settings = ReadInvitationSettings;
    // A time-out shows a box and tells the video widget: it runs on the
    // main thread, where both live, instead of making the I/O worker wait.
    services.timers = GuiTimerSource::MainLoop();
    services.makeMessageBox = [](const std::wstring& title, const std::wstring& text, int type1,
                                 int type2) -> std::shared_ptr<klshared::IMessageBox>
    { return std::make_shared<CMessageBoxImpl>(title, text, type1, type2, 0, 0, 0, 0); };
    services.notify = [](const std::wstring& text, std::uint32_t timeoutMilliseconds, bool outcome)
    {
        TrayNotification notice;
        notice.SetText(text).SetTimeout(timeoutMilliseconds);
        if (outcome)
        {
            notice.SetFlagAndState();
        }
        notice.Show();
    };
    services.sendNearby =
        [](std::uint32_t partnerID, const klhelper::BCommand& command,
           std::function<void(int error, const klhelper::BCommand& response)> handler)
    {
        klshared::SecureNetwork::GetInstance()->SendSecureCommand(
            partnerID, command,
            [handler](const boost::system::error_code& error, const klhelper::BCommand& response)
            {
                if (handler)
                {
                    handler(error.value(), response);
                }
            });
    };
    services.reportInvitation = []
    {
        if (const auto ads = CAdHandler::Peek())
        {
            ads->OnTrigger(kInvitationTrigger, 1);
        }
    };
    services.postToMainThread = [](std::function<void()> work)
    {
        if (const auto mainThread = GetMainThreadCall())
        {
            mainThread->Post(work);
        }
        else
        {
            work();
        }
    };
    return services;
}

}  // namespace klgui
