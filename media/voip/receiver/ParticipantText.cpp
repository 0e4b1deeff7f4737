/*
 * Builds a participant's label for log lines by walking from the session directory through the
 * session to its participant manager, and falls back to the bare identifier when that walk fails.
 */
#include "media/voip/receiver/ParticipantText.h"

#include "core/logging/LogFormat.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "session/endpoint/CServerClientBase.h"
#include "session/participants/CParticipantManager.h"

namespace klmultimedia
{

namespace
{
// The display name's form of the voice log lines.
constexpr std::uint32_t kDisplayNameFlags = 60;
}  // namespace

std::wstring ParticipantIdText(const klhelper::ParticipantIdentifier& participant)
{
    return std::to_wstring(participant.ToInt64());
}

std::wstring ParticipantText(std::uint32_t sessionID,
                             const klhelper::ParticipantIdentifier& participant)
{
    const auto directory = GetVoiceSessionDirectory();
    // Each step passes a null on to the next, so the single check of the manager also covers a
    // missing directory and an unknown session.
    const auto session = directory ? directory->FindSession(sessionID) : nullptr;
    const auto manager = session ? session->GetParticipantManager() : nullptr;
    if (!manager)
    {
        return ParticipantIdText(participant);
    }
    return (klhelper::LogFormat(L"\"%1%\" %2%") %
            manager->GetParticipantDisplayName(participant, kDisplayNameFlags) %
            ParticipantIdText(participant))
        .Str();
}

}  // namespace klmultimedia
