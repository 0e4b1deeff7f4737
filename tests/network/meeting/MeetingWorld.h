#pragma once

// Network sessions of one meeting, each with its members from the session
// registry and the persistent participant manager, joined through the
// scripted router peer. Participant i is named by high word 10 * (i + 1)
// unless the test says otherwise, so that the identifiers' order is the
// order of joining.

#include <memory>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/meeting/streams/CStreamManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/PseudoRoutableCmdHandler.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "tests/support/network/ScriptedRouterPeer.h"
#include "tests/support/network/SessionEnvironmentDouble.h"

namespace kltest
{

// A network session of a meeting that a router runs, with its OS session.
inline std::shared_ptr<klnetwork::KLSessionInformation> MakeRoutedMeetingSession(int osSession)
{
    auto session = klnetwork::KLSessionInformationManager::GetInstance().CreateSession(0);
    session->osSession = osSession;
    session->setup->partnerCanMeetingCommands = true;
    // The router server runs this meeting: the session's own router stands
    // down (until then it would hold the meeting's commands).
    session->setup->pseudoRoutableCmdHandler->StopPseudoRouter();
    return session;
}

// The session's members start, once its participant identifier is set.
inline void StartRoutedMeetingSession(klnetwork::KLSessionInformation& session)
{
    session.setup->streamManager->OnSessionCreated();
    session.participantManager->OnSessionCreated();
}

struct MeetingWorld
{
    // A session of the meeting with the OS session 700 + its index; returns
    // its index at the router.
    std::size_t AddSession(std::int32_t high = 0)
    {
        auto session = MakeRoutedMeetingSession(700 + static_cast<int>(sessions.size()));
        const std::int32_t word =
            high != 0 ? high : 10 * static_cast<std::int32_t>(sessions.size() + 1);
        const std::size_t index =
            router.Attach(session, klhelper::ParticipantIdentifier(word, session->sessionID));
        StartRoutedMeetingSession(*session);
        sessions.push_back(session);
        return index;
    }

    klnetwork::CPersistentParticipantManager& Manager(std::size_t index)
    {
        return *sessions[index]->participantManager;
    }
    klhelper::ParticipantIdentifier Id(std::size_t index) const
    {
        return sessions[index]->participantIdentifier;
    }

    // The router tells every session of the meeting that `joining` joined
    // (the joining one first), then passes on what they send.
    void Join(std::size_t joining, std::uint32_t roles, const std::wstring& name)
    {
        router.AddParticipant(joining, Id(joining), roles, name);
        for (std::size_t index = 0; index < sessions.size(); ++index)
        {
            if (index != joining && Manager(index).HasParticipant(Id(index)))
            {
                router.AddParticipant(index, Id(joining), roles, name);
            }
        }
        router.Pump();
    }

    // What the session's local processes were sent, of one class and type.
    std::vector<SessionEnvironmentDouble::Sent> ToProcesses(std::size_t index,
                                                            std::uint8_t commandClass,
                                                            std::uint8_t type) const
    {
        std::vector<SessionEnvironmentDouble::Sent> found;
        for (const auto& sent : environment.SentOfType(commandClass, type))
        {
            if (sent.osSession == sessions[index]->osSession)
            {
                found.push_back(sent);
            }
        }
        return found;
    }

    SessionEnvironmentDouble environment;
    ScriptedRouterPeer router;
    std::vector<std::shared_ptr<klnetwork::KLSessionInformation>> sessions;
};

}  // namespace kltest
