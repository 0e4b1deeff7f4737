#include "gui/client/window/tabs/ClientTabTitleGenerator.h"

#include <exception>
#include <utility>

#include <boost/format.hpp>

#include "app/text/TranslateStringID.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/logging/Logging.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/window/CClientWindow.h"
#include "platform/process/SharedSlot.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{

namespace
{

using klhelper::ParticipantIdentifier;

constexpr std::int32_t kTitleRemoteSupportMode = 10;
constexpr std::uint32_t kTitleSynchronisationComplete = 2;
// The display options of a tab's partner: the chosen participant's name,
// or the name behind the partner ID with its numeric ID.
constexpr std::uint32_t kTitlePresenterNameOptions = 44;
constexpr std::uint32_t kTitlePartnerNameOptions = 60;

klplatform::SharedSlot<ClientTabTitleGenerator::ScheduledMeetingSubject>& TitleSubjectSlot()
{
    static klplatform::SharedSlot<ClientTabTitleGenerator::ScheduledMeetingSubject> slot;
    return slot;
}

void LogTitleError(const wchar_t* text)
{
    klhelper::Log(text, klhelper::LogLevelError);
}

}  // namespace

std::wstring ClientTabTitleGenerator::GenerateTitle(
    int contentMode, const std::shared_ptr<CServerClientBaseGUI>& session,
    const std::shared_ptr<klshared::CConnectParam>& connectParam)
{
    std::wstring title;
    switch (contentMode)
    {
        case 0:
            title = TranslateStringID(L"IDS_CLIENTTAB_NEWCONN_TITLE");
            break;
        case 1:
        case 6:
            title = session ? CClientWindow::GenerateWindowTitle(session) : std::wstring();
            if (const auto client = std::dynamic_pointer_cast<CClient>(session))
            {
                // The partner's pattern screen is no picture of its desktop:
                // the title says so while it is shown.
                const std::wstring notice = client->GetPartnerPatternScreenNotice();
                if (!title.empty() && !notice.empty())
                {
                    title += L" \u2013 " + notice;
                }
            }
            break;
        case 3:
            title = ForWaitingRoom(session);
            break;
        case 7:
            title = connectParam ? connectParam->partnerIDText : std::wstring();
            break;
        case 8:
            title = ForVideoCall(session);
            break;
        default:
            break;
    }
    return title.empty() ? kEmptyTitle : title;
}

void ClientTabTitleGenerator::SetScheduledMeetingSubject(ScheduledMeetingSubject lookup)
{
    TitleSubjectSlot().Set(lookup ? std::make_shared<ScheduledMeetingSubject>(std::move(lookup))
                                  : nullptr);
}

std::wstring ClientTabTitleGenerator::ForWaitingRoom(
    const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const auto lookup = TitleSubjectSlot().Get();
    if (!lookup || !session)
    {
        return std::wstring();
    }
    const std::wstring subject = (*lookup)(session->GetSessionID());
    return subject.empty() ? TranslateStringID(L"IDS_WAITING_ROOM_INSTANT_MEETING_SUBJECT")
                           : subject;
}

std::wstring ClientTabTitleGenerator::ForVideoCall(
    const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const auto participants = session ? session->GetParticipantManager() : nullptr;
    if (!participants)
    {
        return std::wstring();
    }
    const std::uint32_t count = participants->GetParticipantCount();
    if (count <= 1)
    {
        return TranslateStringID(L"IDS_VIDEOCHAT_TITLE");
    }
    if (count == 2)
    {
        const ParticipantIdentifier own = participants->GetMyParticipantIdentifier();
        for (const ParticipantIdentifier& each : participants->GetParticipantIdentifiers())
        {
            if (each != own)
            {
                return participants->GetParticipantDisplayName(each, kTitlePartnerNameOptions);
            }
        }
        return std::wstring();
    }
    try
    {
        return (boost::wformat(TranslateStringID(L"IDS_VIDEOCHAT_N_PARTNERS_TITLE_P1")) % count)
            .str();
    }
    catch (const std::exception&)
    {
        LogTitleError(L"ClientTabTitleGenerator::ForVideoCall: Format error");
        return std::wstring();
    }
}

std::wstring CClientWindow::GenerateWindowTitle(
    const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const auto connectParam = session ? session->GetConnectParam() : nullptr;
    if (!connectParam)
    {
        LogTitleError(L"CClientWindow::GenerateWindowTitle: pConnParam is null");
        return std::wstring();
    }
    const auto participants = session->GetParticipantManager();
    if (!participants)
    {
        LogTitleError(L"CClientWindow::GenerateWindowTitle: pPartMgr is null");
        return std::wstring();
    }
    ParticipantIdentifier chosen = klhelper::InvalidParticipantIdentifier;
    if (participants->GetSynchronizationState() == kTitleSynchronisationComplete)
    {
        chosen = participants->GetPresenter();
        if (chosen == klhelper::InvalidParticipantIdentifier &&
            connectParam->connectionMode == kTitleRemoteSupportMode)
        {
            chosen = participants->GetPartnerParticipantIdentifier();
        }
    }
    if (chosen != klhelper::InvalidParticipantIdentifier)
    {
        return participants->GetParticipantDisplayName(chosen, kTitlePresenterNameOptions);
    }
    const ParticipantIdentifier byPartnerID(static_cast<std::int32_t>(connectParam->partnerID), 0);
    // Before the partner's ID is known there is nobody to name: the ID the
    // user asked for.
    if (byPartnerID == klhelper::InvalidParticipantIdentifier)
    {
        return connectParam->partnerIDText;
    }
    const std::wstring name =
        participants->GetParticipantDisplayName(byPartnerID, kTitlePartnerNameOptions);
    return name.empty() || name == L"-" ? connectParam->partnerIDText : name;
}

}  // namespace klgui
