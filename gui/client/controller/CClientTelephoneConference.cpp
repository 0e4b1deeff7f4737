// The partner's telephone conference data (session command 48), handed to
// the session's audio-conference widget.
#include <array>
#include <exception>
#include <memory>
#include <vector>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/client/controller/CClient.h"
#include "gui/widgets/CWidgetManager.h"
#include "gui/widgets/IAudioConferenceWidget.h"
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
    const std::uint32_t sessionID = GetSessionID();
    // Without the manager (the interface is shutting down) there are no
    // widgets to find or make.
    const auto manager = CWidgetManager::Peek();
    const auto lookUp = [&]() -> std::shared_ptr<IAudioConferenceWidget>
    {
        return manager ? std::dynamic_pointer_cast<IAudioConferenceWidget>(
                             manager->GetWidget(CWidgetManager::kAudioConferenceWidget, sessionID))
                       : nullptr;
    };
    const auto create =
        [&](const PhoneConfWidgetFlags& flags) -> std::shared_ptr<IAudioConferenceWidget>
    {
        return manager
                   ? std::dynamic_pointer_cast<IAudioConferenceWidget>(manager->CreateClientWidget(
                         CWidgetManager::kAudioConferenceWidget, sessionID, flags))
                   : nullptr;
    };
    const auto lookUpOrCreate = [&]
    {
        auto widget = lookUp();
        return widget ? widget : create(kPhoneConfShownWidget);
    };

    const auto error = command.GetParamUInt(kParamConferenceError);
    if (error.first != 0 && error.second == kPhoneConfErrorSessionNumber)
    {
        LogTelephoneConference(L"Session number error.");
        if (const auto widget = lookUpOrCreate())
        {
            widget->SessionNumberError();
            return;
        }
        LogTelephoneConference(
            L"Telephone conference widget couldn't be retrieved when getting "
            L"session number error.");
    }
    else if (error.first != 0 && error.second == kPhoneConfErrorPhoneTable)
    {
        LogTelephoneConference(L"Phone table error.");
        if (const auto widget = lookUp())
        {
            widget->PhoneTableError();
        }
        else
        {
            LogTelephoneConference(
                L"Telephone conference widget couldn't be retrieved when "
                L"getting phone table error.");
        }
    }

    if (command.HasParam(kParamConferenceSessionNumber))
    {
        const auto widget = lookUpOrCreate();
        if (!widget)
        {
            LogTelephoneConference(
                L"Telephone conference widget couldn't be retrieved when "
                L"getting session number.");
            return;
        }
        widget->SetSessionNumber(command.GetParamString(kParamConferenceSessionNumber).second);
    }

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
    if (!list.empty())
    {
        if (const auto widget = lookUp())
        {
            widget->SetPhoneList(list);
        }
    }

    if (command.HasParam(kParamConferenceText))
    {
        const std::wstring text = command.GetParamString(kParamConferenceText).second;
        auto widget = lookUp();
        if (!widget && widgetWanted)
        {
            widget = create(kPhoneConfTextWidget);
        }
        if (widget)
        {
            widget->SetConferenceText(text);
        }
    }

    const auto index = command.GetParamUInt(kParamConferenceIndex);
    if (index.first != 0)
    {
        const auto kind = command.GetParamUInt(kParamConferenceKind);
        const std::int32_t mode = klshared::EncodeConferenceCallType(
            static_cast<std::int32_t>(index.second),
            static_cast<std::int32_t>(kind.first != 0 ? kind.second : kPhoneConfDefaultKind));
        auto widget = lookUp();
        if (!widget && widgetWanted)
        {
            widget = create(kPhoneConfShownWidget);
        }
        if (widget)
        {
            widget->SetConferenceMode(mode);
        }
    }
}

}  // namespace klgui
