// The meeting network's side of a remote-audio sender: the answers to its
// stream registrations, the partners' subscriptions and the session's
// capacity reports, as command records in wire form. A meeting command
// (class 6) goes to the session's participant manager as the network side
// sends it (streams, subscriptions); of the others type 1 answers every
// registration still waiting (with the record's parameters), type 240 is a
// capacity report (parameter 0) and type 241 a quality setting (parameter 0). The
// capture never starts, so the server thread ends at once. Whatever the
// records, the bit rate is 0 or one the encoder takes, and a stream ID is
// only one that an answer named.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/media/FuzzMediaSession.h"
#include "media/remoteaudio/CRemoteAudioSender.h"
#include "platform/audio/ComputerSoundSource.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace
{

constexpr int kMostSenderRecords = 256;
constexpr std::uint32_t kSenderFuzzSession = 79;
const klhelper::ParticipantIdentifier kSenderFuzzOwn(0x0F10, kSenderFuzzSession);

// A capture source that never starts.
class SenderFuzzSilentSource : public klplatform::ComputerSoundSource
{
public:
    bool Start(std::uint32_t) override { return false; }
    void Stop() override {}
    bool IsRunning() const override { return false; }
    ReadResult Read(Block&) override { return ReadResult::Nothing; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    auto endpoint = std::make_shared<kltest::FakeIpcEndpoint>(4, 1);
    const kltest::ScopedSessionEndpoint installed(endpoint);
    auto connectParam = klshared::CreateConnectParam(nullptr, false);
    connectParam->sessionID = kSenderFuzzSession;
    connectParam->connectionMode = 1;
    auto& participants = *connectParam->GetParticipantManager();
    participants.SetMyParticipantIdentifier(kSenderFuzzOwn);
    participants.Received_MeetingCommand(kltest::ScriptedNetworkSide::SynchronizationComplete());
    auto socket = klshared::CPseudoSocket::Create();
    socket->SetSocketID(kSenderFuzzSession);
    auto session = std::make_shared<klfuzz::FuzzMediaSession>(connectParam);
    session->SetPseudoSocket(socket);

    klmultimedia::CRemoteAudioSender::CaptureSetup setup;
    setup.source = std::make_shared<SenderFuzzSilentSource>();
    setup.voiceReceiver = [] { return std::shared_ptr<klmultimedia::VoiceReceiver>(); };
    const auto sender = klmultimedia::CRemoteAudioSender::Create(session, setup);
    sender->SetQuality(32000);
    sender->Start();

    std::set<std::uint32_t> named{0};
    klfuzz::ForEachCommandRecord(
        data, size, kMostSenderRecords,
        [&](klhelper::BCommand& record)
        {
            if (record.GetParamUChar(254).second == 6)
            {
                participants.Received_MeetingCommand(std::make_shared<klhelper::BCommand>(record));
                return;
            }
            switch (record.GetCommandType())
            {
                case 1:
                {
                    for (const auto& sent : endpoint->TakeSent())
                    {
                        if (!sent.withCallback)
                        {
                            continue;
                        }
                        klhelper::BCommand answer(record);
                        answer.AddParamUInt(klhelper::BCommand::kParamRequestId, sent.id);
                        named.insert(answer.GetParamUInt(3).second);
                        endpoint->Answer(answer);
                    }
                    break;
                }
                case 240:
                {
                    auto properties = std::make_shared<klshared::CEventProperties>();
                    properties->SetInt(klshared::PROPERTY_SESSION_ID, kSenderFuzzSession);
                    properties->SetInt(klshared::PROPERTY_CAPACITY,
                                       static_cast<std::int32_t>(record.GetParamUInt(0).second));
                    klshared::CEventHub::GetInstance()->RaiseEvent(
                        klshared::EVENT_MINIMUM_CAPACITY_CHANGED, properties);
                    break;
                }
                case 241:
                    sender->SetQuality(record.GetParamUInt(0).second);
                    break;
                default:
                    return;
            }
            const std::uint32_t bitRate = sender->GetBitrate();
            klfuzz::Require(bitRate == 0 || (bitRate >= 32000 && bitRate <= 125000));
            klfuzz::Require(named.count(sender->GetControlStreamID()) != 0);
            klfuzz::Require(named.count(sender->GetDataStreamID()) != 0);
        });
    sender->Stop();
    return 0;
}
