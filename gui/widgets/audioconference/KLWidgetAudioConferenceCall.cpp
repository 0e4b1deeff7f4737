#include "gui/widgets/audioconference/KLWidgetAudioConference.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/audioconference/AudioConferenceServices.h"
#include "gui/widgets/audioconference/ConferenceCallCommand.h"
#include "gui/widgets/audioconference/ConferenceSessionHelpers.h"
#include "gui/widgets/audioconference/DialInText.h"
#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireSessionNumberLogic.h"
#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireTelephoneListLogic.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/channel/CPseudoSocket.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/helpers/ConferenceCallType.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{

// The set-right command for the telephone-conference right.
constexpr std::uint32_t kConferenceRightSetting = 4;
// The conference call to the service (class 8, type 6) with its embedded
// command (class 16, type 2).
constexpr std::uint8_t kServiceConferenceType = 6;
constexpr std::uint8_t kServiceConferenceClass = 8;
constexpr std::uint8_t kEmbeddedConferenceType = 2;
constexpr std::uint8_t kEmbeddedConferenceClass = 16;
constexpr std::uint8_t kParamServiceSession = 252;
constexpr std::uint8_t kParamServiceSelection = 100;
constexpr std::uint8_t kParamServiceText = 101;
constexpr std::uint8_t kParamServiceEmbedded = 102;
// The embedded command's one field: the conference call's type (u32).
constexpr std::uint8_t kParamEmbeddedCallType = 1;
// The conference-info command a session stored.
constexpr std::uint8_t kInfoParamType = 1;
constexpr std::uint8_t kInfoParamSessionNumber = 3;
constexpr std::uint8_t kInfoParamText = 4;
constexpr std::uint8_t kInfoParamFlag = 5;
// The voice-capability flag.
constexpr std::uint8_t kParamVoiceCapability = 9;

using Model = KLWidgetAudioConferenceModel;
using conferencesession::ConferenceParticipants;
using conferencesession::ConferenceSessionId;
using conferencesession::IsConferenceInMeeting;

bool IsConferenceInRemoteControl(const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const auto parameters = session ? session->GetConnectParam() : nullptr;
    return parameters && parameters->GetConnectionMode() == klshared::kRemoteControlConnection;
}

bool SendIntoConferenceSession(CServerClientBaseGUI& session, klhelper::BCommand& command)
{
    const auto socket = session.GetPseudoSocket();
    return socket && socket->Send(command, conference_command::kChannelFlags,
                                  klshared::CServerClientBase::kNetworkSideMask, nullptr, 0);
}

void StoreConferenceSetting(const wchar_t* key, const klhelper::PropertyValue& value)
{
    if (const auto settings = klshared::GetUserSettings())
    {
        settings->SetProperty(key, value, false, klhelper::ChangedByUser);
    }
}

}  // namespace

// --- The conference call.

void KLWidgetAudioConference::ApplySessionConferenceSettings(
    const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const std::int32_t sessionType = session->GetConferenceValue();
    if (sessionType != Model::kModeOther)
    {
        std::int32_t mode = 0;
        const std::int32_t selection = klshared::DecodeConferenceCallType(sessionType, mode);
        SetConferenceCall(mode, selection, session->GetConferenceText());
        m_model->SetSessionNumber(session->GetConferenceSessionNumber());
    }
    else
    {
        const auto participants = ConferenceParticipants(session);
        const std::int32_t mode =
            participants && participants->IsAllCapabilitiesMode()
                ? 2
                : klshared::GetUserSettingInt(KLWidgetAudioConference::kSettingMainMode, 0);
        const std::int32_t selection =
            klshared::GetUserSettingInt(KLWidgetAudioConference::kSettingSelection, 0);
        const auto settings = klshared::GetUserSettings();
        const std::wstring text =
            settings ? settings->GetString(KLWidgetAudioConference::kSettingCustomText) : L"";
        SetConferenceCall(mode, selection, text);
    }
    if (const auto participants = ConferenceParticipants(session))
    {
        const std::int32_t type = GetConferenceCallType();
        if (type != Model::kModeNone && type != Model::kModeVoIP)
        {
            participants->SetMeetingSetting(kConferenceRightSetting, true);
        }
    }
}

bool KLWidgetAudioConference::MayConfigureConferenceCall() const
{
    const auto session = GetSession();
    if (!session)
    {
        return true;
    }
    if (IsConferenceInRemoteControl(session))
    {
        return session->GetEndpointSide() == kSessionKindOutgoing;
    }
    const auto participants = ConferenceParticipants(session);
    return !participants || participants->AmIOrganizer();
}

void KLWidgetAudioConference::ChangeConferenceCall(std::int32_t mode, std::int32_t selection,
                                                   const std::wstring& text)
{
    const bool sameMode = mode == m_model->GetMainMode();
    const bool sameSelection = selection == m_model->GetSelection();
    const bool sameText = text == m_model->GetCustomConferenceText();
    if (sameMode && sameSelection && sameText)
    {
        RefreshTelephoneListIfPhoneConference();
        return;
    }
    if (m_model->IsMeetingWithOtherParticipants() && MayConfigureConferenceCall() &&
        !ConfirmConferenceModeChange())
    {
        RefreshTelephoneListIfPhoneConference();
        return;
    }
    if (!sameMode)
    {
        StoreConferenceSetting(kSettingMainMode, klhelper::PropertyValue(mode));
    }
    if (!sameSelection)
    {
        StoreConferenceSetting(kSettingSelection, klhelper::PropertyValue(selection));
    }
    if (!sameText)
    {
        StoreConferenceSetting(kSettingCustomText, klhelper::PropertyValue(text));
    }
    SetConferenceCall(mode, selection, text);
    RefreshTelephoneListIfPhoneConference();
}

void KLWidgetAudioConference::SetConferenceCall(std::int32_t mode, std::int32_t selection,
                                                const std::wstring& text)
{
    m_model->SetMainMode(mode, true);
    m_model->SetSelection(selection, true);
    m_model->SetCustomConferenceText(text);
    const auto session = GetSession();
    if (!session)
    {
        return;
    }
    session->SetConferenceCall(klshared::EncodeConferenceCallType(selection, mode), text);
    if (!MayConfigureConferenceCall())
    {
        return;
    }
    if (IsConferenceInMeeting(session))
    {
        SendConferenceCallToService();
    }
    else
    {
        SendConferenceCallToPartners();
    }
}

void KLWidgetAudioConference::SendConferenceCallToPartners()
{
    std::int32_t mode = 0;
    const std::int32_t type = m_model->GetExtendedMode();
    const std::int32_t selection = klshared::DecodeConferenceCallType(type, mode);
    for (const auto& session : GetLiveSessions())
    {
        const auto participants = ConferenceParticipants(session);
        const klhelper::ParticipantIdentifier presenter =
            participants ? participants->GetPresenter() : klhelper::ParticipantIdentifier();
        if (presenter == klhelper::InvalidParticipantIdentifier)
        {
            continue;
        }
        klhelper::BCommand command(conference_command::kType, presenter);
        command.AddParamUInt(klhelper::BCommand::kParamRouting, conference_command::kRouting);
        command.AddParamUInt(conference_command::kParamSelection,
                             static_cast<std::uint32_t>(selection));
        command.AddParamUInt(conference_command::kParamMainMode, static_cast<std::uint32_t>(mode));
        if (type == Model::kModeCustomText)
        {
            command.AddParam(conference_command::kParamCustomText,
                             m_model->GetCustomConferenceText());
        }
        SendIntoConferenceSession(*session, command);
    }
}

void KLWidgetAudioConference::SendConferenceCallToService()
{
    const auto session = GetSession();
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!session || !endpoint)
    {
        return;
    }
    std::int32_t mode = 0;
    const std::int32_t type = m_model->GetExtendedMode();
    const std::int32_t selection = klshared::DecodeConferenceCallType(type, mode);
    klhelper::BCommand embedded(kEmbeddedConferenceType, kEmbeddedConferenceClass, nullptr);
    embedded.AddParamUInt(kParamEmbeddedCallType, static_cast<std::uint32_t>(type));
    klhelper::BCommand command(kServiceConferenceType, kServiceConferenceClass, nullptr);
    command.AddParamUInt(kParamServiceSession, ConferenceSessionId(*session));
    command.AddParamUInt(kParamServiceSelection, static_cast<std::uint32_t>(selection));
    command.AddParam(kParamServiceEmbedded, klhelper::SerializeBCommand(embedded));
    if (type == Model::kModeCustomText)
    {
        command.AddParam(kParamServiceText, m_model->GetCustomConferenceText());
    }
    endpoint->SendCommand(command, klshared::ISettingsIpcEndpoint::kServiceProcessType);
}

void KLWidgetAudioConference::SetConferenceCallType(std::int32_t type)
{
    const std::int32_t before = m_model->GetExtendedMode();
    m_model->SetExtendedMode(type, false);
    if (const auto session = GetSession())
    {
        session->SetConferenceCall(type, session->GetConferenceText());
    }
    if (m_model->GetExtendedMode() != before)
    {
        ShowInPanel(kShowFlagsExpandAndFlash);
    }
}

void KLWidgetAudioConference::SetCustomConferenceText(const std::wstring& text)
{
    const bool changed = text != m_model->GetCustomConferenceText();
    m_model->SetCustomConferenceText(text);
    if (const auto session = GetSession())
    {
        session->SetConferenceCall(session->GetConferenceValue(), text);
    }
    if (changed)
    {
        ShowInPanel(kShowFlagsExpandAndFlash);
    }
}

void KLWidgetAudioConference::RefreshTelephoneListIfPhoneConference()
{
    if (GetSessionKind() != kSessionKindUnset && GetConferenceCallType() == Model::kModeTelephone)
    {
        RequestTelephoneList(true);
    }
}

void KLWidgetAudioConference::RequestTelephoneList(bool interactive)
{
    if (m_model->IsTelephoneListValid())
    {
        KLWidgetAudioConferenceAcquireTelephoneListLogic::SendTelephoneListToPartners(
            m_model->GetTelephoneList());
        return;
    }
    if (m_telephoneListLogic)
    {
        m_telephoneListLogic->RequestTelephoneList(GetSession(), interactive);
    }
}

void KLWidgetAudioConference::RequestSessionNumber(bool interactive)
{
    if (m_model->HasSessionNumber())
    {
        KLWidgetAudioConferenceAcquireSessionNumberLogic::SendSessionNumber(
            m_model->GetSessionNumber());
        return;
    }
    if (m_sessionNumberLogic)
    {
        m_sessionNumberLogic->Acquire(GetSession(), interactive);
    }
}

void KLWidgetAudioConference::OnPhoneViewShown()
{
    if (GetConferenceCallType() != Model::kModeTelephone)
    {
        return;
    }
    if (!m_model->IsTelephoneListValid())
    {
        RequestTelephoneList(true);
        return;
    }
    OnTelephoneListChanged();
    if (m_model->HasSessionNumber())
    {
        OnSessionNumberChanged();
    }
}

void KLWidgetAudioConference::OnTelephoneListChanged()
{
    if (!IsWidgetMainThread())
    {
        const std::weak_ptr<KLWidgetAudioConference> weak = SharedSelf();
        PostToWidgetMainThread(
            [weak]
            {
                if (const auto widget = weak.lock())
                {
                    widget->OnTelephoneListChanged();
                }
            });
        return;
    }
    const TelephoneList list = m_model->GetTelephoneList();
    if (!list.empty())
    {
        ShowTelephoneList(list);
        RefreshView();
    }
}

std::wstring KLWidgetAudioConference::GetConferenceText() const
{
    const std::int32_t type = GetConferenceCallType();
    if (type == Model::kModeCustomText)
    {
        return m_model->GetCustomConferenceText();
    }
    if (type == Model::kModeTelephone)
    {
        return BuildDialInText(m_model->GetPhoneCost(), m_model->GetPhoneNumber(),
                               m_model->GetSessionNumber());
    }
    return std::wstring();
}

std::wstring KLWidgetAudioConference::GetConferenceTextWaiting()
{
    if (GetConferenceCallType() == Model::kModeTelephone && !m_model->HasSessionNumber())
    {
        RequestSessionNumber(true);
        // Each wake-up without a number waits again; a step without one
        // ends the wait.
        while (!m_model->HasSessionNumber() &&
               m_model->WaitForSessionNumber(kSessionNumberWaitStepMilliseconds))
        {
        }
    }
    return GetConferenceText();
}

void KLWidgetAudioConference::SendVoiceCapability()
{
    for (const auto& session : GetLiveSessions())
    {
        klhelper::BCommand command(kVoiceCapabilityCommandType, conference_command::kRouting);
        const std::uint8_t flag = GetVoiceCapability() ? 1 : 0;
        command.AddParam(kParamVoiceCapability, &flag, 1);
        SendIntoConferenceSession(*session, command);
    }
}

void KLWidgetAudioConference::HandleConferenceCallCommand(const klhelper::BCommand& command)
{
    const ConferenceCallCommand read = ReadConferenceCallCommand(command);
    if (read.askSessionNumber)
    {
        RequestSessionNumber(false);
    }
    if (read.askTelephoneList)
    {
        RequestTelephoneList(false);
    }
    const std::int32_t type =
        klshared::EncodeConferenceCallType(static_cast<std::int32_t>(read.selection.value_or(3)),
                                           static_cast<std::int32_t>(read.mainMode.value_or(0)));
    if (type != Model::kModeNone && type != Model::kModeOther)
    {
        SetConferenceCallType(type);
    }
    if (type == Model::kModeCustomText && read.customText &&
        *read.customText != m_model->GetCustomConferenceText())
    {
        SetCustomConferenceText(*read.customText);
    }
    if (type == Model::kModeTelephone && read.sessionNumber &&
        *read.sessionNumber != m_model->GetSessionNumber())
    {
        m_model->SetSessionNumber(*read.sessionNumber);
        KLWidgetAudioConferenceAcquireSessionNumberLogic::SendSessionNumber(*read.sessionNumber);
    }
    ShowInPanel(kShowFlagsExpandAndFlash);
}

void KLWidgetAudioConference::ApplyConferenceInfo(const klhelper::BCommand& command)
{
    const auto flag = command.GetParamBool(kInfoParamFlag);
    m_model->SetPartnerConferenceFlag(flag.first != 0 && flag.second);
    const auto typeParam = command.GetParamUInt(kInfoParamType);
    const std::int32_t current = GetConferenceCallType();
    if (typeParam.first != 0 && typeParam.second <= Model::kModeCustomText &&
        static_cast<std::int32_t>(typeParam.second) != current)
    {
        SetConferenceCallType(static_cast<std::int32_t>(typeParam.second));
    }
    const std::int32_t type = GetConferenceCallType();
    if (type == Model::kModeCustomText && command.HasParam(kInfoParamText))
    {
        const std::wstring text = command.GetParamString(kInfoParamText).second;
        if (text != m_model->GetCustomConferenceText())
        {
            SetCustomConferenceText(text);
        }
    }
    if (type == Model::kModeTelephone && command.HasParam(kInfoParamSessionNumber))
    {
        const std::wstring number = command.GetParamString(kInfoParamSessionNumber).second;
        if (number != m_model->GetSessionNumber())
        {
            m_model->SetSessionNumber(number);
            KLWidgetAudioConferenceAcquireSessionNumberLogic::SendSessionNumber(number);
        }
    }
    RefreshTelephoneListIfPhoneConference();
    ShowInPanel(kShowFlagsExpandAndFlash);
}

// --- The outgoing session's entry points.

void KLWidgetAudioConference::OnSessionNumberRequestFailed()
{
    ShowSessionNumberError(true, true, std::wstring());
    if (m_sessionNumberLogic)
    {
        m_sessionNumberLogic->OnPartnerFailed();
    }
}

void KLWidgetAudioConference::OnTelephoneListRequestFailed()
{
    if (m_telephoneListLogic && m_telephoneListLogic->IsRequestPending())
    {
        ShowTelephoneListError();
        m_telephoneListLogic->ResetRequest();
    }
}

void KLWidgetAudioConference::StoreSessionNumber(const std::wstring& number)
{
    if (m_sessionNumberLogic)
    {
        m_sessionNumberLogic->OnPartnerAnswered();
    }
    m_model->SetSessionNumber(number);
}

void KLWidgetAudioConference::StoreTelephoneList(const TelephoneList& list)
{
    if (m_telephoneListLogic && m_telephoneListLogic->IsRequestPending())
    {
        m_model->SetTelephoneList(list);
        m_telephoneListLogic->ResetRequest();
    }
}

void KLWidgetAudioConference::ApplyConferenceCallType(std::int32_t type)
{
    SetConferenceCallType(type);
    if (type == Model::kModeTelephone)
    {
        RequestTelephoneList(true);
    }
}

void KLWidgetAudioConference::ShowInPanel(int flags)
{
    const auto self = GetSelfWeak().lock();
    if (self && GetView())
    {
        CWidgetManager::GetInstance()->ShowWidget(self, flags);
    }
}

}  // namespace klgui
