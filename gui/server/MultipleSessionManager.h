#pragma once

#include <cstdint>
#include <memory>

#include "core/identity/ParticipantIdentifier.h"
#include "core/threads/ProcessWideInstance.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{
class CParticipantManager;
class CPseudoSocket;
class CServerClientBase;
}  // namespace klshared

namespace klgui
{

// The questions that must look at both sides of sessions at once: a
// session by ID or by participant, and the broadcasts to every session,
// outgoing first, then incoming. It keeps no sessions of its own.
//
// Threads: any thread; each side guards its own list, and nothing here
// holds a lock of one side while it asks the other.
class MultipleSessionManager : public klhelper::ProcessWideInstance<MultipleSessionManager>
{
public:
    // The outgoing session of the ID, else the incoming one, else empty.
    std::shared_ptr<klshared::CServerClientBase> FindServerClientBase(std::uint32_t sessionID);
    std::shared_ptr<klshared::CParticipantManager> GetParticipantManagerOfSession(
        std::uint32_t sessionID);
    std::shared_ptr<klshared::CPseudoSocket> GetPseudoSocketOfSession(std::uint32_t sessionID);
    // The socket of the incoming session holding the participant, else of
    // the outgoing one.
    std::shared_ptr<klshared::CPseudoSocket> FindSessionForParticipant(
        const klhelper::ParticipantIdentifier& participant);
    // Every outgoing session, then every incoming one; true.
    bool BroadcastCommand(const klhelper::BCommand& command);
    void StopAllDataTransceivers();
    bool HasAnySession() const;

    // Nothing to end: the sessions belong to the two sides' managers.
    void StopAll() {}
    void Shutdown();
};

}  // namespace klgui
