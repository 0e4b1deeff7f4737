// The presenter handover of a meeting as the outgoing session takes part in
// it: the partner's request, the answer to this side's request, and the
// network side's final switch.
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/AskConfirmationCommand.h"
#include "gui/client/controller/AccessSubjects.h"
#include "gui/client/controller/CClient.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/sessionlist/CKLWidgetSessionList.h"
#include "network/meeting/MeetingCommands.h"
#include "participants/CParticipant.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/channel/CPseudoSocket.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

namespace askconfirmation = klhelper::askconfirmation;
namespace meetingcommand = klnetwork::meetingcommand;
constexpr std::uint32_t kShowingDesktop = 1;
constexpr std::uint32_t kShowingOwnDesktopState = 2;
constexpr std::int32_t kSessionStateShowing = 1;
constexpr std::int32_t kSessionStateWatching = 3;

ParticipantIdentifier HandoverParticipant(const BCommand& command, std::uint8_t number)
{
    return klhelper::DeserializeParticipantIdentifier(command.GetParam(number));
}

bool IsValidPresenter(const ParticipantIdentifier& participant)
{
    return participant != klhelper::InvalidParticipantIdentifier && participant.ToInt64() != -1;
}

void SetHandoverSetting(const wchar_t* key, const klhelper::PropertyValue& value)
{
    if (const auto settings = klshared::GetUserSettings())
    {
        settings->SetProperty(key, value, false, klhelper::ChangedByLogic);
    }
}

}  // namespace

int CClient::ReceivedHandoverRequest(const BCommand& command)
{
    klhelper::Log(L"DC: Received ask confirmation for presenter handover in meeting",
                  klhelper::LogLevelInfo);
    const ParticipantIdentifier asker = HandoverParticipant(command, BCommand::kParamParticipant);
    ParticipantIdentifier proposed = HandoverParticipant(command, askconfirmation::kParamTarget);
    if (!IsValidPresenter(proposed))
    {
        proposed = asker;
    }
    const auto countDown = command.GetParamUInt(askconfirmation::kParamCountDown);
    const auto manager = GetParticipantManager();
    const std::uint32_t ownState = manager ? manager->GetMyParticipant().GetParam104() : 0;
    if (manager && proposed == GetMyParticipantIdentifier())
    {
        SetHandoverAnswerValue(ownState == kShowingDesktop ? 1 : 0);
        SendAnswer(SubjectPresenterHandover, true, asker, proposed,
                   std::optional<std::uint8_t>(ownState == kShowingDesktop ? 1 : 0));
        return 1;
    }
    auto box = klshared::CIPCMessageBox::Create(
        L"IDS_REQUEST_TO_BECOME_PRESENTER", L"IDS_CONFIRM_PRESENTER_HANDOVER", 0, 0, 0, 0, 0, 0);
    box->SetReplacements({GetParticipantName(asker, 60)});
    box->SetSuppressionButton(
        TranslateStringID(L"IDS_PRESENTER_HANDOVER_SHOW_MY_DESKTOP"),
        !manager || ownState == kShowingDesktop || ownState == kShowingOwnDesktopState);
    const std::weak_ptr<CServerClientBaseGUI> weak = GetSelfReference();
    const std::weak_ptr<klshared::CIPCMessageBox> weakBox = box;
    const auto answer = [weak, weakBox, asker, proposed](bool granted)
    {
        const auto self = weak.lock();
        const auto shown = weakBox.lock();
        if (self)
        {
            const std::uint8_t showDesktop = shown && shown->GetCheckButtonState() ? 1 : 0;
            self->SendAnswer(SubjectPresenterHandover, granted, asker, proposed,
                             std::optional<std::uint8_t>(showDesktop));
        }
    };
    box->SetButton1ID(L"IDS_TAKE_OVER_PRESENTER_ROLE", [answer] { answer(true); });
    box->SetButton2ID(L"IDS_PRESENTER_HANDOVER_REJECT", [answer] { answer(false); });
    box->SetTimer(static_cast<int>(countDown.first != 0 ? countDown.second : 0), 1);
    AddMessageBox(box);
    box->Show();
    return 1;
}

int CClient::ReceivedHandoverAnswer(const BCommand& command, bool granted)
{
    if (!granted && command.GetParamUInt(askconfirmation::kParamReason).second ==
                        askconfirmation::kReasonMeetingForbids)
    {
        auto box = klshared::CIPCMessageBox::Create(L"IDS_PRESENTER_HANDOVER_CONFIRM",
                                                    L"IDS_OUTGOING_CONNECTION_ON_MEETING_FORBIDDEN",
                                                    0, 0, 0, 0, 0, 0);
        box->SetButton1ID(L"IDS_OK", nullptr);
        AddMessageBox(box);
        box->Show();
        ClearPresenterSettings();
        if (const auto socket = GetPseudoSocket())
        {
            socket->SetEnabled(true);
        }
        return 1;
    }
    // The entries' boxes of this request close and the nomination timer
    // stops.
    const auto socket = GetPseudoSocket();
    const auto list =
        std::dynamic_pointer_cast<CKLWidgetSessionList>(CWidgetManager::GetInstance()->GetWidget(
            kWidgetTypeSessionList, GetSelfReference().lock()));
    if (list && socket)
    {
        list->NotifyEntries(static_cast<int>(socket->GetSocketID()));
    }
    SetHandoverSetting(klshared::UserSettingsKeys::ParticipantNominatedAsPresenter,
                       klhelper::PropertyValue(klhelper::InvalidParticipantIdentifier.ToInt64()));
    return 0;
}

void CClient::Received_SwitchPresenter(const std::shared_ptr<BCommand>& command)
{
    CServerClientBaseGUI::Received_SwitchPresenter(command);
    if (command)
    {
        SetLeaveThread(SendSwitchPresenterAnswer(*command));
    }
}

void CClient::StoreSessionStateAfterHandover(bool showMyDesktop)
{
    SetHandoverSetting(
        klshared::UserSettingsKeys::Current_Session_State,
        klhelper::PropertyValue(showMyDesktop ? kSessionStateShowing : kSessionStateWatching));
    SetHandoverSetting(klshared::UserSettingsKeys::SessionStateChangedOnPresenterChange,
                       klhelper::PropertyValue(true));
}

bool CClient::SendSwitchPresenterAnswer(const BCommand& command)
{
    const ParticipantIdentifier presenter =
        HandoverParticipant(command, meetingcommand::kParamSource);
    const ParticipantIdentifier named = HandoverParticipant(command, meetingcommand::kParamTarget);
    const auto manager = GetParticipantManager();
    if (!manager)
    {
        return false;
    }
    if (IsValidPresenter(presenter) && GetHandoverAnswer() && named != presenter)
    {
        klhelper::CParticipant record = manager->GetParticipant(presenter);
        record.SetPresenter(false);
        BCommand answer(meetingcommand::kPresenterHandover, meetingcommand::kClass, nullptr);
        const std::uint8_t one = 1;
        answer.AddParam(meetingcommand::presenterhandover::kParamConfirmed, &one, 1);
        answer.AddParam(meetingcommand::kParamTarget,
                        klhelper::SerializeParticipantIdentifier(presenter));
        answer.AddParamUInt(meetingcommand::presenterhandover::kParamRoles, record.GetRoles());
        answer.AddParamUInt(meetingcommand::kParamResult, 0);
        if (const auto socket = GetPseudoSocket())
        {
            socket->Send(answer, kAnswerFlags, kNetworkSideMask, nullptr, 0);
        }
        manager->SetParticipantRole(
            GetMyParticipantIdentifier(),
            command.GetParamUInt(meetingcommand::presenterhandover::kParamRoles).second);
        StoreSessionStateAfterHandover(GetHandoverAnswerValue() != 0);
        manager->SetParticipantRole(presenter, record.GetRoles());
        if (const auto socket = GetPseudoSocket())
        {
            socket->SetEnabled(false);
        }
        return true;
    }
    if (presenter != klhelper::InvalidParticipantIdentifier &&
        presenter == GetMyParticipantIdentifier())
    {
        const bool showing = manager->GetMyParticipant().GetParam104() == kShowingDesktop;
        SetHandoverAnswerValue(showing ? 1 : 0);
        StoreSessionStateAfterHandover(showing);
        return true;
    }
    klhelper::Log(L"CClient::SendSwitchPresenterAnswer(): destination invalid or not confirmed: " +
                      std::to_wstring(presenter.ToInt64()),
                  klhelper::LogLevelError);
    return false;
}

}  // namespace klgui
