#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "media/pipeline/stages/PipeInputPort.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace kltest
{

// A session endpoint of the interface with nothing of its own.
class VoiceTestSession : public klgui::CServerClientBaseGUI
{
public:
    using CServerClientBaseGUI::CServerClientBaseGUI;

    int GetEndpointSide() const override { return 2; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
    using CServerClientBase::SetActive;
};

// One end of a voice session: socket, connect parameters with a
// synchronised participant manager that knows its own participant, and the
// session object.
struct VoiceSessionEnd
{
    VoiceSessionEnd(std::uint32_t sessionId, const klhelper::ParticipantIdentifier& own,
                    std::uint32_t connectionMode = klshared::kMeetingConnection)
        : id(sessionId), self(own)
    {
        connectParam->sessionID = sessionId;
        connectParam->connectionMode = connectionMode;
        Participants().SetMyParticipantIdentifier(own);
        Participants().Received_MeetingCommand(ScriptedNetworkSide::SynchronizationComplete());
        socket->SetSocketID(sessionId);
        session->SetPseudoSocket(socket);
    }

    klshared::CParticipantManager& Participants() { return *connectParam->GetParticipantManager(); }

    // The network side tells this end of a stream or a subscription.
    void TellStream(std::uint32_t streamId, const klhelper::ParticipantIdentifier& source,
                    std::uint32_t type)
    {
        Participants().Received_MeetingCommand(
            ScriptedNetworkSide::RegisterStream(streamId, source, type));
    }
    void TellSubscription(std::uint32_t streamId, const klhelper::ParticipantIdentifier& subscriber,
                          bool subscribed)
    {
        Participants().Received_MeetingCommand(
            ScriptedNetworkSide::Subscribe(streamId, subscriber, subscribed));
    }

    const std::uint32_t id;
    const klhelper::ParticipantIdentifier self;
    std::shared_ptr<klshared::CPseudoSocket> socket = klshared::CPseudoSocket::Create();
    std::shared_ptr<klshared::CConnectParam> connectParam =
        klshared::CreateConnectParam(nullptr, false);
    std::shared_ptr<VoiceTestSession> session = std::make_shared<VoiceTestSession>(connectParam);
};

// The sessions the voice code finds, installed for the life of the object;
// records the partner-audio notices instead of raising events.
class FakeVoiceSessionDirectory : public klmultimedia::IVoiceSessionDirectory
{
public:
    void Add(const VoiceSessionEnd& end)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions[end.id] = end.session;
    }
    void Remove(std::uint32_t sessionId)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions.erase(sessionId);
    }
    std::shared_ptr<klshared::CServerClientBase> FindSession(std::uint32_t sessionID) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_sessions.find(sessionID);
        return found == m_sessions.end() ? nullptr : found->second;
    }
    std::optional<bool> GetAudioConferenceVoiceFlag(std::uint32_t) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_voiceFlag;
    }
    void NotePartnerSendsAudio(std::uint32_t sessionID,
                               const klhelper::ParticipantIdentifier& partner) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        notes.emplace_back(sessionID, partner);
    }
    void SetVoiceFlag(std::optional<bool> flag)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_voiceFlag = flag;
    }

    std::vector<std::pair<std::uint32_t, klhelper::ParticipantIdentifier>> notes;

private:
    std::mutex m_mutex;
    std::map<std::uint32_t, std::shared_ptr<klshared::CServerClientBase>> m_sessions;
    std::optional<bool> m_voiceFlag;
};

class ScopedVoiceSessionDirectory
{
public:
    explicit ScopedVoiceSessionDirectory(std::shared_ptr<klmultimedia::IVoiceSessionDirectory> d)
    {
        klmultimedia::SetVoiceSessionDirectory(std::move(d));
    }
    ~ScopedVoiceSessionDirectory() { klmultimedia::SetVoiceSessionDirectory(nullptr); }
    ScopedVoiceSessionDirectory(const ScopedVoiceSessionDirectory&) = delete;
    ScopedVoiceSessionDirectory& operator=(const ScopedVoiceSessionDirectory&) = delete;
};

// What a reader pushed to its output, in order.
class RecordingPort
{
public:
    MultimediaPipeline::PipeInputPortPtr Port()
    {
        return std::make_shared<MultimediaPipeline::PipeInputPort>(
            [this](const MultimediaPipeline::DataPtr& unit)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_units.push_back(unit);
            });
    }
    std::vector<MultimediaPipeline::DataPtr> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_units, {});
    }

private:
    std::mutex m_mutex;
    std::vector<MultimediaPipeline::DataPtr> m_units;
};

// An encoded frame over a copy of the bytes.
inline std::shared_ptr<klmultimedia::AudioFrameEncoded> EncodedFrame(
    const std::vector<std::uint8_t>& bytes)
{
    auto frame = std::make_shared<klmultimedia::AudioFrameEncoded>();
    auto copy = klhelper::ByteArrayTuple::Allocate(static_cast<std::uint32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), copy.Data());
    frame->SetPayload(copy);
    return frame;
}

inline std::vector<std::uint8_t> WireBytes(const klhelper::BCommand& command)
{
    const klhelper::ByteArrayTuple wire = command.Serialize();
    return std::vector<std::uint8_t>(wire.Data(), wire.Data() + wire.Length());
}

}  // namespace kltest
