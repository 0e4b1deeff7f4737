#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "gui/widgets/audioconference/requests/KLWidgetAudioConferenceAcquireLogicBase.h"
#include "session/connect/CConnectParam.h"

namespace klgui
{

class CServerClientBaseGUI;

// Gets the dial-in list for the audio-conference widget from the list the
// program fetches and caches (AudioConferenceServices::requestTelephoneList)
// and hands it, or the failure, to the widget's result callback; a failure
// also goes to the partners of every incoming session (status 3).
//
// Created only through Create. Threads: any; the result callback runs on
// the thread that delivers the list, never under a lock of the logic.
class KLWidgetAudioConferenceAcquireTelephoneListLogic
    : public KLWidgetAudioConferenceAcquireLogicBase,
      public std::enable_shared_from_this<KLWidgetAudioConferenceAcquireTelephoneListLogic>
{
public:
    using TelephoneList = std::vector<klshared::ConferencePhoneNumber>;
    using ResultCallback =
        std::function<void(bool error, bool interactive, const TelephoneList& list)>;

    static std::shared_ptr<KLWidgetAudioConferenceAcquireTelephoneListLogic> Create(
        ResultCallback callback);

    // Asks for the list once at a time (nothing without a session).
    void Acquire(const std::shared_ptr<CServerClientBaseGUI>& session, bool interactive);
    // The list to the partners of every incoming session (command 48,
    // parameter 3).
    static void SendTelephoneList(const TelephoneList& list);

    struct PrivateTag
    {
    };
    KLWidgetAudioConferenceAcquireTelephoneListLogic(PrivateTag, ResultCallback callback);

private:
    void OnList(const TelephoneList& list, bool interactive);

    const ResultCallback m_callback;
};

}  // namespace klgui
