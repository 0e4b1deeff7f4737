// The partner's telephone conference data (session command 48), handed to
// the session's audio-conference widget.
#include <array>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/client/controller/CClient.h"
#include "gui/widgets/audioconference/KLWidgetAudioConference.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/connect/CConnectParam.h"
#include "session/connect/ConferencePhoneNumberWire.h"
#include "session/helpers/ConferenceCallType.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{

namespace
{

constexpr std::uint8_t kParamConferenceSessionNumber = 1;
constexpr std::uint8_t kParamConferencePhoneList = 3;
constexpr std::uint8_t kParamConferenceError = 5;
constexpr std::uint8_t kParamConferenceText = 8;
constexpr std::uint8_t kParamConferenceIndex = 9;
constexpr std::uint8_t kParamConferenceKind = 11;
constexpr std::uint32_t kPhoneConfErrorPhoneTable = 3;
constexpr std::uint32_t kPhoneConfErrorSessionNumber = 4;
constexpr std::uint32_t kPhoneConfDefaultKind = 1;
// The meeting setting under which a session without the widget gets one.
constexpr std::uint32_t kPhoneConfWidgetSetting = 4;
constexpr std::int32_t kPhoneConfFileTransferMode = 5;
constexpr std::int32_t kPhoneConfVpnMode = 6;
// The creation flags of a widget made to show the data, and of one made
// only to keep the conference text.
using PhoneConfWidgetFlags = std::array<bool, 4>;
constexpr PhoneConfWidgetFlags kPhoneConfShownWidget = {false, true, true, false};
constexpr PhoneConfWidgetFlags kPhoneConfTextWidget = {false, false, true, false};

void LogTelephoneConference(const wchar_t* text)
{
    klhelper::Log(text, klhelper::LogLevelError);
}

// The session's audio-conference widget: found, or made with the given
// flags (in front, activated, shown, skipped while one is being made).
// Without the session (it is going) there are no widgets to find or make.
class ConferenceWidgets
{
public:
    ConferenceWidgets(CClient& client, std::shared_ptr<CServerClientBaseGUI> session)
        : m_client(client), m_manager(CWidgetManager::GetInstance()), m_session(std::move(session))
    {
    }

    std::shared_ptr<KLWidgetAudioConference> LookUp() const
    {
        return m_session ? std::dynamic_pointer_cast<KLWidgetAudioConference>(
                               m_manager->GetWidget(kWidgetTypeAudioConference, m_session))
                         : nullptr;
    }

    std::shared_ptr<KLWidgetAudioConference> Create(const PhoneConfWidgetFlags& flags) const
    {
        return m_session
                   ? std::dynamic_pointer_cast<KLWidgetAudioConference>(
                         m_manager->CreateClientWidget(kWidgetTypeAudioConference, m_session,
                                                       flags[0], flags[1], flags[2], flags[3]))
                   : nullptr;
    }

    std::shared_ptr<KLWidgetAudioConference> LookUpOrCreate() const
    {
        return m_session ? m_client.GetAudioConferenceWidget() : nullptr;
    }

    // The widget found, or one made with the flags where the meeting wants
    // a widget for every session.
    std::shared_ptr<KLWidgetAudioConference> LookUpOrCreateIfWanted(
        bool widgetWanted, const PhoneConfWidgetFlags& flags) const
    {
        auto widget = LookUp();
        if (!widget && widgetWanted)
        {
            widget = Create(flags);
        }
        return widget;
    }

private:
    CClient& m_client;
    const std::shared_ptr<CWidgetManager> m_manager;
    const std::shared_ptr<CServerClientBaseGUI> m_session;
};

// Hands an error the partner reports to the widget; false when the
// command is done with.
bool ShowConferenceError(const klhelper::BCommand& command, const ConferenceWidgets& widgets)
{
    const auto error = command.GetParamUInt(kParamConferenceError);
    if (error.first != 0 && error.second == kPhoneConfErrorSessionNumber)
    {
        LogTelephoneConference(L"Session number error.");
        if (const auto widget = widgets.LookUpOrCreate())
        {
            widget->OnSessionNumberRequestFailed();
            return false;
        }
        LogTelephoneConference(
            L"Telephone conference widget couldn't be retrieved when getting "
            L"session number error.");
    }
    else if (error.first != 0 && error.second == kPhoneConfErrorPhoneTable)
    {
        LogTelephoneConference(L"Phone table error.");
        if (const auto widget = widgets.LookUp())
        {
            widget->OnTelephoneListRequestFailed();
        }
        else
        {
            LogTelephoneConference(
                L"Telephone conference widget couldn't be retrieved when "
                L"getting phone table error.");
        }
    }
    return true;
}

// The partner's phone numbers; none when the table is unreadable.
std::vector<klshared::ConferencePhoneNumber> ReadPhoneList(const klhelper::BCommand& command)
{
    std::vector<klshared::ConferencePhoneNumber> list;
    try
    {
        klshared::ReadConferencePhoneListParam(command, kParamConferencePhoneList, list);
    }
    catch (const std::exception& parseError)
    {
        list.clear();
        klhelper::Log(
            L"ReceivedTelephoneConferenceCommand, could not parse "
            L"KLCmdTelephoneConference_PhoneListTable: " +
                klhelper::Utf8ToWString(parseError.what()),
            klhelper::LogLevelError);
    }
    return list;
}

}  // namespace

void CClient::ReceivedTelephoneConferenceCommand(const klhelper::BCommand& command)
{
    const auto param = GetConnectParam();
    if (param && (param->connectionMode == kPhoneConfFileTransferMode ||
                  param->connectionMode == kPhoneConfVpnMode))
    {
        return;
    }
    const auto participants = GetParticipantManager();
    const bool widgetWanted =
        participants && participants->GetMeetingSetting(kPhoneConfWidgetSetting);
    const ConferenceWidgets widgets(*this, GetSelfReference().lock());

    if (!ShowConferenceError(command, widgets))
    {
        return;
    }

    if (command.HasParam(kParamConferenceSessionNumber))
    {
        const auto widget = widgets.LookUpOrCreate();
        if (!widget)
        {
            LogTelephoneConference(
                L"Telephone conference widget couldn't be retrieved when "
                L"getting session number.");
            return;
        }
        widget->StoreSessionNumber(command.GetParamString(kParamConferenceSessionNumber).second);
    }

    const std::vector<klshared::ConferencePhoneNumber> list = ReadPhoneList(command);
    if (!list.empty())
    {
        if (const auto widget = widgets.LookUp())
        {
            widget->StoreTelephoneList(list);
        }
    }

    if (command.HasParam(kParamConferenceText))
    {
        const std::wstring text = command.GetParamString(kParamConferenceText).second;
        if (const auto widget = widgets.LookUpOrCreateIfWanted(widgetWanted, kPhoneConfTextWidget))
        {
            widget->SetCustomConferenceText(text);
        }
    }

    const auto index = command.GetParamUInt(kParamConferenceIndex);
    if (index.first != 0)
    {
        const auto kind = command.GetParamUInt(kParamConferenceKind);
        const std::int32_t mode = klshared::EncodeConferenceCallType(
            static_cast<std::int32_t>(index.second),
            static_cast<std::int32_t>(kind.first != 0 ? kind.second : kPhoneConfDefaultKind));
        if (const auto widget = widgets.LookUpOrCreateIfWanted(widgetWanted, kPhoneConfShownWidget))
        {
            widget->ApplyConferenceCallType(mode);
        }
    }
}

}  // namespace klgui
