// The meeting network's side of a session's voice channels: the answers to
// the registrations of its two V3 streams, the partners' subscriptions and
// the participants that join, as command records in wire form. A meeting
// command (class 6) goes to the session's participant manager as the
// network side sends it (streams, subscriptions); of the others type 1
// answers every registration still waiting (with the record's parameters),
// type 4 lets each one time out, type 2 announces a participant (parameter
// 1, in the session of parameter 2) and type 3 the partner's information
// about itself (the same parameters). Whatever the records, a
// stream ID is only one that an answer named, the V3 channel is announced
// only with both streams registered, and each version's use goes on and
// off in turn, as the channels report it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/media/FuzzMediaSession.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "media/voip/commands/VoIPChannelsOfSession.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace voicechannelsfuzz
{

constexpr int kMostRecords = 256;
constexpr std::uint32_t kSession = 83;
const klhelper::ParticipantIdentifier kOwn(0x0E10, kSession);

// What the channels told their owner.
struct Owner
{
    std::map<klmultimedia::VoIP_Version, bool> inUse;
    bool v3Created = false;
    std::set<std::uint32_t> named{0};
    klmultimedia::VoIPChannelsOfSession* channels = nullptr;

    void Usage(klmultimedia::VoIP_Version version, bool on)
    {
        const auto known = inUse.find(version);
        klfuzz::Require((known == inUse.end() ? false : known->second) != on);
        inUse[version] = on;
    }
    void Created(klmultimedia::VoIP_Version version, std::uint32_t data, std::uint32_t control)
    {
        if (version == klmultimedia::VoIP_Version_V3)
        {
            klfuzz::Require(data != 0 && control != 0);
            klfuzz::Require(named.count(data) != 0 && named.count(control) != 0);
            v3Created = true;
        }
        else
        {
            klfuzz::Require(data == 0 && control == 0);
        }
    }
};

void RaiseParticipantEvent(klshared::eEventType type, const klhelper::BCommand& record)
{
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetInt(klshared::PROPERTY_SESSION_ID,
                       static_cast<std::int32_t>(record.GetParamUInt(2).second));
    properties->SetInt64(klshared::PROPERTY_PARTICIPANT_ID,
                         static_cast<std::int64_t>(record.GetParamUINT64(1).second));
    klshared::CEventHub::GetInstance()->RaiseEvent(type, properties);
}

}  // namespace voicechannelsfuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    namespace v = voicechannelsfuzz;
    auto endpoint = std::make_shared<kltest::FakeIpcEndpoint>(4, 1);
    const kltest::ScopedSessionEndpoint installed(endpoint);
    auto connectParam = klshared::CreateConnectParam(nullptr, false);
    connectParam->sessionID = v::kSession;
    connectParam->connectionMode = klshared::kMeetingConnection;
    auto& participants = *connectParam->GetParticipantManager();
    participants.SetMyParticipantIdentifier(v::kOwn);
    participants.Received_MeetingCommand(kltest::ScriptedNetworkSide::SynchronizationComplete());
    auto socket = klshared::CPseudoSocket::Create();
    socket->SetSocketID(v::kSession);
    auto session = std::make_shared<klfuzz::FuzzMediaSession>(connectParam);
    session->SetPseudoSocket(socket);
    klmultimedia::SetVoiceSessionDirectory(
        std::make_shared<klfuzz::FuzzSessionDirectory>(v::kSession, session));

    v::Owner owner;
    const auto channels = klmultimedia::VoIPChannelsOfSession::Create(v::kSession);
    owner.channels = channels.get();
    channels->Start([&owner](klmultimedia::VoIP_Version version, bool on)
                    { owner.Usage(version, on); },
                    [](klmultimedia::VoIP_Version) {},
                    [&owner](klmultimedia::VoIP_Version version, std::uint32_t dataStream,
                             std::uint32_t controlStream)
                    { owner.Created(version, dataStream, controlStream); });

    klfuzz::ForEachCommandRecord(
        data, size, v::kMostRecords,
        [&](klhelper::BCommand& record)
        {
            if (record.GetParamUChar(254).second == 6)
            {
                participants.Received_MeetingCommand(std::make_shared<klhelper::BCommand>(record));
            }
            else
            {
                switch (record.GetCommandType())
                {
                    case 1:
                        for (const auto& sent : endpoint->TakeSent())
                        {
                            if (!sent.withCallback)
                            {
                                continue;
                            }
                            klhelper::BCommand answer(record);
                            answer.AddParamUInt(klhelper::BCommand::kParamRequestId, sent.id);
                            owner.named.insert(answer.GetParamUInt(3).second);
                            endpoint->Answer(answer);
                        }
                        break;
                    case 4:
                        for (const auto& sent : endpoint->TakeSent())
                        {
                            if (sent.withCallback)
                            {
                                endpoint->TimeOut(sent.id);
                            }
                        }
                        break;
                    case 2:
                        v::RaiseParticipantEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, record);
                        break;
                    case 3:
                        v::RaiseParticipantEvent(klshared::EVENT_CLIENT_INFO_RECEIVED, record);
                        break;
                    default:
                        return;
                }
            }
            klfuzz::Require(owner.named.count(channels->GetControlStreamId()) != 0);
            klfuzz::Require(owner.named.count(channels->GetDataStreamId()) != 0);
            for (const auto version :
                 {klmultimedia::VoIP_Version_V1, klmultimedia::VoIP_Version_V3})
            {
                const auto known = owner.inUse.find(version);
                klfuzz::Require(channels->IsInUse(version) ==
                                (known != owner.inUse.end() && known->second));
            }
        });
    channels->Stop();
    klmultimedia::SetVoiceSessionDirectory(nullptr);
    return 0;
}
