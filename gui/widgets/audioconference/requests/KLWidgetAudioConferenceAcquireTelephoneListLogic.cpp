#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireTelephoneListLogic.h"

#include <utility>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/audioconference/ConferenceCallCommand.h"
#include "session/connect/ConferencePhoneNumberWire.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{

namespace
{

using ListLogic = KLWidgetAudioConferenceAcquireTelephoneListLogic;

const ListLogic::Texts kTelephoneListTexts = {
    L"KLWidgetAudioConferenceAcquireTelephoneListLogic", L"telephone list",
    L"Telephone list not received from the partner. Timeout",
    L"Invalid SCBType. Neither Server nor Client. Telephone table not acquired."};

}  // namespace

std::shared_ptr<ListLogic> KLWidgetAudioConferenceAcquireTelephoneListLogic::Create(
    ResultCallback callback, std::shared_ptr<GuiTimerSource> timers)
{
    return std::make_shared<ListLogic>(PrivateTag{}, std::move(callback), std::move(timers));
}

KLWidgetAudioConferenceAcquireTelephoneListLogic::KLWidgetAudioConferenceAcquireTelephoneListLogic(
    PrivateTag, ResultCallback callback, std::shared_ptr<GuiTimerSource> timers)
    : ConferenceAcquireRequest(kTelephoneListTexts, std::move(callback), std::move(timers))
{
}

KLWidgetAudioConferenceAcquireTelephoneListLogic::
    ~KLWidgetAudioConferenceAcquireTelephoneListLogic() = default;

klhelper::BCommand KLWidgetAudioConferenceAcquireTelephoneListLogic::BuildMasterRequest()
{
    klhelper::BCommand command(kMasterRequestType, kMasterRequestClass, nullptr);
    command.AddParamUInt(kMasterRequestKindParam, kMasterRequestTelephoneList);
    return command;
}

klhelper::BCommand KLWidgetAudioConferenceAcquireTelephoneListLogic::BuildPartnerRequest()
{
    klhelper::BCommand command = conference_command::Make();
    const std::uint8_t ask = 1;
    command.AddParam(conference_command::kParamAskTelephoneList, &ask, 1);
    return command;
}

klhelper::BCommand KLWidgetAudioConferenceAcquireTelephoneListLogic::MasterRequest() const
{
    return BuildMasterRequest();
}

klhelper::BCommand KLWidgetAudioConferenceAcquireTelephoneListLogic::PartnerRequest() const
{
    return BuildPartnerRequest();
}

klhelper::BCommand KLWidgetAudioConferenceAcquireTelephoneListLogic::BuildTelephoneListCommand(
    const TelephoneList& list)
{
    klhelper::BCommand command = conference_command::Make();
    command.SetParamVector(conference_command::kParamTelephoneList, list,
                           [](const klshared::ConferencePhoneNumber& entry)
                           { return klshared::WriteConferencePhoneNumber(entry); });
    return command;
}

ListLogic::TelephoneList KLWidgetAudioConferenceAcquireTelephoneListLogic::KnownResult(
    const CServerClientBaseGUI& session) const
{
    return session.GetConferencePhoneList();
}

void KLWidgetAudioConferenceAcquireTelephoneListLogic::OnTelephoneListResponse(
    const klhelper::BCommand& response, ResponseResult result, bool forward, bool flag)
{
    ResetRequest();
    TelephoneList list;
    bool present = false;
    try
    {
        present = klshared::ReadConferencePhoneListParam(response, kMasterAnswerListParam, list);
    }
    catch (const klhelper::CException& error)
    {
        klhelper::Log(L"Caught exception while retrieving CountryPhoneData: " +
                          klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
        // A list that cannot be read is none: the widget and the partners
        // hear that no list came rather than an empty one.
        list.clear();
        present = false;
    }
    if (result != klshared::ISettingsIpcEndpoint::ResponseAnswered)
    {
        klhelper::Log(L"Cannot display country names, timeout!", klhelper::LogLevelError);
        ReportFailure(flag);
        SendStatusCommand(kStatusTelephoneListFailed);
        return;
    }
    if (!present)
    {
        klhelper::Log(L"Cannot display country names, no list receieved!", klhelper::LogLevelError);
        ReportFailure(flag);
        SendStatusCommand(kStatusTelephoneListFailed);
        return;
    }
    Deliver(flag, list);
    if (forward)
    {
        SendTelephoneListToPartners(list);
    }
}

void KLWidgetAudioConferenceAcquireTelephoneListLogic::SendTelephoneListToPartners(
    const TelephoneList& list)
{
    SendToAllIncoming(BuildTelephoneListCommand(list), kTelephoneListTexts);
}

}  // namespace klgui
