#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireTelephoneListLogic.h"

#include <utility>

#include "core/bytes/ByteArrayTuple.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "gui/widgets/audioconference/AudioConferenceServices.h"
#include "gui/widgets/audioconference/ConferenceCallCommand.h"
#include "session/connect/ConferencePhoneNumberWire.h"

namespace klgui
{

namespace
{

using ListLogic = KLWidgetAudioConferenceAcquireTelephoneListLogic;

}  // namespace

std::shared_ptr<ListLogic> KLWidgetAudioConferenceAcquireTelephoneListLogic::Create(
    ResultCallback callback)
{
    return std::make_shared<ListLogic>(PrivateTag{}, std::move(callback));
}

KLWidgetAudioConferenceAcquireTelephoneListLogic::KLWidgetAudioConferenceAcquireTelephoneListLogic(
    PrivateTag, ResultCallback callback)
    : m_callback(std::move(callback))
{
}

void KLWidgetAudioConferenceAcquireTelephoneListLogic::Acquire(
    const std::shared_ptr<CServerClientBaseGUI>& session, bool interactive)
{
    if (!session || !TryStartRequest())
    {
        return;
    }
    const auto request = GetAudioConferenceServices().requestTelephoneList;
    if (!request)
    {
        klhelper::Log(
            L"KLWidgetAudioConferenceAcquireTelephoneListLogic: nobody fetches the "
            L"dial-in list",
            klhelper::LogLevelWarning);
        OnList({}, interactive);
        return;
    }
    const std::weak_ptr<ListLogic> weak = shared_from_this();
    request(
        [weak, interactive](const TelephoneList& list)
        {
            if (const auto self = weak.lock())
            {
                self->OnList(list, interactive);
            }
        });
}

void KLWidgetAudioConferenceAcquireTelephoneListLogic::OnList(const TelephoneList& list,
                                                              bool interactive)
{
    ResetRequest();
    if (list.empty())
    {
        klhelper::Log(L"Cannot display country names, no list receieved!", klhelper::LogLevelInfo);
        SendStatusCommand(kStatusTelephoneListFailed);
    }
    else
    {
        SendTelephoneList(list);
    }
    if (m_callback)
    {
        m_callback(list.empty(), interactive, list);
    }
}

void KLWidgetAudioConferenceAcquireTelephoneListLogic::SendTelephoneList(const TelephoneList& list)
{
    const auto send = GetAudioConferenceServices().sendCommandToAllIncoming;
    if (!send)
    {
        return;
    }
    klhelper::BCommand command = conference_command::Make();
    command.SetParamVector(conference_command::kParamTelephoneList, list,
                           [](const klshared::ConferencePhoneNumber& entry)
                           { return klshared::WriteConferencePhoneNumber(entry); });
    send(command);
}

}  // namespace klgui
