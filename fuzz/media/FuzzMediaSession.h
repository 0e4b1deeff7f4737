#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "media/voip/VoiceSessionDirectory.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klfuzz
{

// A session endpoint of the interface class, enough for the media code to
// find and talk to (no link behind it).
class FuzzMediaSession : public klgui::CServerClientBaseGUI
{
public:
    using CServerClientBaseGUI::CServerClientBaseGUI;
    int GetEndpointSide() const override { return 2; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
};

// The session directory of one session ID; the partner notices go nowhere.
class FuzzSessionDirectory : public klmultimedia::IVoiceSessionDirectory
{
public:
    FuzzSessionDirectory(std::uint32_t sessionID,
                         std::shared_ptr<klshared::CServerClientBase> session)
        : m_sessionID(sessionID), m_session(std::move(session))
    {
    }
    std::shared_ptr<klshared::CServerClientBase> FindSession(std::uint32_t sessionID) override
    {
        return sessionID == m_sessionID ? m_session : nullptr;
    }
    void NotePartnerSendsAudio(std::uint32_t, const klhelper::ParticipantIdentifier&) override {}

private:
    const std::uint32_t m_sessionID;
    std::shared_ptr<klshared::CServerClientBase> m_session;
};

}  // namespace klfuzz
