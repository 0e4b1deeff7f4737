#pragma once

#include <cstdint>
#include <memory>

#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

// What the audio-conference widget's files (KLWidgetAudioConference.cpp,
// KLWidgetAudioConferenceCall.cpp) share: the session's participants, its
// meeting mode and its number.
namespace klgui::conferencesession
{

inline std::shared_ptr<klshared::CParticipantManager> ConferenceParticipants(
    const std::shared_ptr<CServerClientBaseGUI>& session)
{
    return session ? session->GetParticipantManager() : nullptr;
}

inline bool IsConferenceInMeeting(const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const auto parameters = session ? session->GetConnectParam() : nullptr;
    return parameters && parameters->GetConnectionMode() == klshared::kMeetingConnection;
}

inline std::uint32_t ConferenceSessionId(const CServerClientBaseGUI& session)
{
    return session.GetSessionID();
}

}  // namespace klgui::conferencesession
