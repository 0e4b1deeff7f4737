#include "program/services/WidgetManagerServices.h"

#include <memory>
#include <utility>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ConfCallDataHelper.h"
#include "gui/client/controller/OutgoingWhiteboardServices.h"
#include "gui/client/manager/OutgoingSessionListServices.h"
#include "gui/client/panel/ClientControlOSX.h"
#include "gui/client/window/quality/BackMonitorQualityDialog.h"
#include "gui/contacts/ContactSessionListServices.h"
#include "gui/contacts/ContactVideoWidgetServices.h"
#include "gui/contacts/pictures/AccountPictureWindowLoads.h"
#include "gui/preferences/PreferenceController.h"
#include "gui/preferences/invitations/InvitationTextServices.h"
#include "gui/preferences/invitations/MailThreadInterface.h"
#include "gui/preferences/invitations/MailUtil.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/SessionManagerServer.h"
#include "gui/server/incoming/IncomingAudioConferenceServices.h"
#include "gui/server/incoming/IncomingBackMonitorServices.h"
#include "gui/server/incoming/IncomingSessionListServices.h"
#include "gui/server/incoming/IncomingWhiteboardServices.h"
#include "gui/server/incoming/IncomingWidgetServices.h"
#include "gui/widgets/audioconference/AudioConferenceServices.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceOSX.h"
#include "gui/widgets/backmonitor/BackMonitorServices.h"
#include "gui/widgets/backmonitor/OwnPresenterNomination.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListEntry.h"
#include "gui/widgets/sessionlist/entries/SessionListServices.h"
#include "gui/widgets/video/VideoWidgetServices.h"
#include "gui/widgets/video/tiles/KLWidgetVideoBase.h"
#include "gui/widgets/video/tiles/VideoTileServices.h"
#include "gui/widgets/whiteboard/WhiteboardServices.h"

void InstallWidgetManagerServices()
{
    using klgui::CServerClientBaseGUI;
    klgui::CWidgetManager::Services services;
    services.makeClientPanel =
        [](const std::shared_ptr<CServerClientBaseGUI>& session) -> std::shared_ptr<klgui::IControl>
    {
        const auto client = std::dynamic_pointer_cast<klgui::CClient>(session);
        return client ? klgui::ClientControlOSX::Create(client) : nullptr;
    };
    // The incoming side's part: its sessions by connection-mode mask, their
    // widget states, the first of them and its panel.
    klgui::FillIncomingWidgetServices(services);
    klgui::CWidgetManager::SetServices(std::move(services));
    klgui::BackMonitorServices backMonitor;
    klgui::FillIncomingBackMonitorServices(backMonitor);
    backMonitor.showCustomQualityDialog = klgui::ShowBackMonitorQualityDialog;
    klgui::FillOutgoingBackMonitorServices(backMonitor);
    klgui::SetBackMonitorServices(std::move(backMonitor));
    klgui::AudioConferenceServices audioConference;
    klgui::FillAudioConferenceServices(audioConference);
    klgui::SetAudioConferenceServices(std::move(audioConference));
    // The conference's audio settings are a tab of the preferences.
    klgui::KLWidgetAudioConferenceOSX::SetPreferencesOpener(
        [](const std::string& tab) { PreferenceController::SharedInstance()->ShowWithTab(tab); });
    // The participant list: the contact list, both sides' sessions, the
    // connection-information window and the invitation's mail.
    klgui::SessionListServices sessionListRows;
    klgui::FillContactSessionListServices(sessionListRows);
    klgui::FillOutgoingSessionListServices(sessionListRows);
    klgui::FillIncomingSessionListServices(sessionListRows);
    // The participant list invites into a meeting that runs now: start and
    // end are the same moment.
    sessionListRows.composeMeetingInvitation = [](const klhelper::MeetingIdentifier& meeting,
                                                  const std::wstring& password,
                                                  const std::wstring& conferenceCallText)
    {
        const auto now = boost::posix_time::second_clock::universal_time();
        MailThreadInterface::SharedInstance()->GetMailUtil()->ComposeMeetingInvitation(
            meeting, password, std::wstring(), now, now, conferenceCallText);
        return true;
    };
    klgui::SetSessionListServices(std::move(sessionListRows));
    // The video widget: the contact list's computers and invitations, the
    // incoming sessions (own video is one switch for all of them) and the
    // invitation's mail or its text on the clipboard.
    klgui::VideoWidgetServices video;
    klgui::FillContactVideoWidgetServices(video);
    video.incomingSessions = []
    {
        std::vector<std::shared_ptr<CServerClientBaseGUI>> sessions;
        if (const auto manager = klgui::SessionManagerServer::Peek())
        {
            for (const auto& session : manager->GetAllServerThreadInfos())
            {
                sessions.push_back(session);
            }
        }
        return sessions;
    };
    video.composeInvitation = [](const klhelper::MeetingIdentifier& meeting,
                                 const std::wstring& password, const std::wstring& subject,
                                 bool copyToClipboard)
    {
        MailThreadInterface::SharedInstance()->GetMailUtil()->ComposeVideoCallInvitation(
            meeting, password, subject, copyToClipboard);
        return true;
    };
    klgui::SetVideoWidgetServices(std::move(video));
    // The invitations' sample dial-in text of a telephone conference.
    klgui::InvitationTextServices invitationTexts;
    invitationTexts.dialInText = klgui::ConfCallDataHelper::GetDialInText;
    klgui::SetInvitationTextServices(std::move(invitationTexts));
    // The video tiles: the preferences their messages offer, and the
    // account pictures as the message boxes show them.
    klgui::VideoTileServices tiles;
    tiles.showPreferences = [](const std::string& tab)
    { PreferenceController::SharedInstance()->ShowWithTab(tab); };
    klgui::SetVideoTileServices(std::move(tiles));
    klgui::KLWidgetVideoBase::SetPictureLoad(klgui::MakeMessageBoxPictureLoad());
    // The participant list's rows show the account pictures as the message
    // boxes do.
    klgui::KLWidgetSessionListEntry::SetPictureLoad(klgui::MakeMessageBoxPictureLoad());
    // The outgoing side's panels read the same widget states.
    klgui::CClientControl::SetWidgetStateSource(
        [](const CServerClientBaseGUI& session, bool onlyWhenSynchronised,
           klgui::CClientControl::WidgetStates& states)
        {
            klgui::SessionWidgetStates record;
            if (!onlyWhenSynchronised)
            {
                record = klgui::SessionWidgetStates::Build(session);
            }
            else if (!record.TryBuild(session))
            {
                return false;
            }
            for (const klgui::WidgetType type :
                 {klgui::kWidgetTypeChat, klgui::kWidgetTypeAudioConference,
                  klgui::kWidgetTypeVideo, klgui::kWidgetTypeBackMonitor,
                  klgui::kWidgetTypeWhiteboard, klgui::kWidgetTypeSessionList,
                  klgui::kWidgetTypeFileShare})
            {
                states[type] = record.GetForWidgetType(type);
            }
            return true;
        });
    // The whiteboard's generator goes to an outgoing session; an incoming
    // meeting keeps the overlay where the right to create one puts it.
    klgui::WhiteboardServices whiteboard = klgui::MakeOutgoingWhiteboardServices();
    klgui::FillIncomingWhiteboardServices(whiteboard);
    klgui::SetWhiteboardServices(std::move(whiteboard));
}

void ResetWidgetManagerServices()
{
    klgui::CWidgetManager::SetServices({});
    klgui::SetBackMonitorServices({});
    klgui::SetAudioConferenceServices({});
    klgui::KLWidgetAudioConferenceOSX::SetPreferencesOpener(nullptr);
    klgui::SetSessionListServices({});
    klgui::SetVideoWidgetServices({});
    klgui::SetVideoTileServices({});
    klgui::KLWidgetVideoBase::SetPictureLoad(nullptr);
    klgui::KLWidgetSessionListEntry::SetPictureLoad(nullptr);
    klgui::CClientControl::SetWidgetStateSource(nullptr);
    klgui::SetWhiteboardServices({});
}
