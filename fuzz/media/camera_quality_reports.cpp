// The partners' camera acknowledgements (type 45) and status reports (type
// 50) as a session that sends video takes them and hands them to the camera
// and the quality-of-service tracker. The first byte sets the scene (bit 0:
// the session has video open; bit 1: the session's allowed audio bit; bits
// 2 and 3: the camera's quality mode), then command records in wire form. Types
// 45 and 50 go to the session as they are; any other record stands for the
// camera or the meeting: type 240 a frame sent (parameter 0 its sequence,
// parameter 1 its size, parameter 2 the microseconds since the previous
// one), 241 the sender leaving the meeting, 242 its subscription to the own
// video (parameter 0), 243 the milliseconds passing (parameter 0) and 244
// the reset of every partner. Whatever the fields, the frame-rate limit is
// one of 26, 12, 6 and 2, the sizes stay above 0, the session's audio bit
// is never touched and the camera's adaptation keeps a frame divisor of 1
// to 5 and a capture size of 640 × 480 or 320 × 240.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/media/FuzzMediaSession.h"
#include "media/video/CAudioVideoQoS.h"
#include "media/video/CCamera.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/media/SessionMedia.h"
#include "tests/support/ManualMeasurementClock.h"

namespace
{

constexpr int kMostQoSRecords = 512;
constexpr std::uint32_t kQoSFuzzSession = 78;

struct QoSFuzzServicesScope
{
    QoSFuzzServicesScope(const klmultimedia::MediaServices& services,
                         std::shared_ptr<klmultimedia::IVoiceSessionDirectory> directory)
    {
        klmultimedia::SetMediaServices(services);
        klmultimedia::SetVoiceSessionDirectory(std::move(directory));
    }
    ~QoSFuzzServicesScope()
    {
        klmultimedia::SetVoiceSessionDirectory(nullptr);
        klmultimedia::SetMediaServices({});
    }
};

klhelper::ParticipantIdentifier QoSFuzzSender(const klhelper::BCommand& record)
{
    return klhelper::DeserializeParticipantIdentifier(
        record.GetParam(klhelper::BCommand::kParamParticipant));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size == 0)
    {
        return 0;
    }
    const std::uint8_t scene = data[0];
    const std::uint32_t audioBit = (scene >> 1) & 1;
    const int mode = (scene >> 2) & 3;

    auto clock = std::make_shared<kltest::ManualMeasurementClock>();
    auto qos = std::make_shared<klmultimedia::CAudioVideoQoS>(clock);
    auto connectParam = klshared::CreateConnectParam(nullptr, false);
    connectParam->sessionID = kQoSFuzzSession;
    auto session = std::make_shared<klfuzz::FuzzMediaSession>(connectParam);
    session->SetSelfReference(session);
    session->SetLocalVideoSending(true);
    session->SetActiveAVChannels((scene & 1) != 0 ? 3 : 1);
    session->SetAllowedAVChannels(audioBit | 2);

    // The camera installs itself as the sessions' camera.
    const auto camera = klmultimedia::CCamera::GetOrCreate(mode, true, clock);
    klmultimedia::MediaServices services = klmultimedia::GetMediaServices();
    services.qualityTracker = qos;
    const QoSFuzzServicesScope scope(
        services, std::make_shared<klfuzz::FuzzSessionDirectory>(kQoSFuzzSession, session));

    std::uint32_t lastSent = 0;
    std::int64_t now = 0;
    klfuzz::ForEachCommandRecord(
        data + 1, size - 1, kMostQoSRecords,
        [&](klhelper::BCommand& record)
        {
            const std::uint8_t type = record.GetCommandType();
            switch (type)
            {
                case 45:
                case 50:
                    session->HandleReceivedCommand(std::make_shared<klhelper::BCommand>(record));
                    break;
                case 240:
                    lastSent = record.GetParamUInt(0).second;
                    now += record.GetParamUInt(2).second;
                    clock->SetMicroseconds(now);
                    qos->OnFrameSent(lastSent, now, record.GetParamUInt(1).second);
                    break;
                case 241:
                {
                    auto properties = std::make_shared<klshared::CEventProperties>();
                    properties->SetInt64(klshared::PROPERTY_PARTICIPANT_ID,
                                         QoSFuzzSender(record).ToInt64());
                    klshared::CEventHub::GetInstance()->RaiseEvent(
                        klshared::EVENT_MEETING_REMOVED_PARTICIPANT, properties);
                    break;
                }
                case 242:
                    qos->SetSubscribedToVideo(session, QoSFuzzSender(record),
                                              record.GetParamUInt(0).second != 0);
                    break;
                case 243:
                    clock->AdvanceMilliseconds(record.GetParamUInt(0).second);
                    break;
                case 244:
                    qos->ResetAll();
                    break;
                default:
                    return;
            }
            const std::uint32_t limit = qos->GetFrameRateLimit();
            klfuzz::Require(limit == 26 || limit == 12 || limit == 6 || limit == 2);
            std::int32_t width = 0;
            std::int32_t height = 0;
            qos->GetViewSize(width, height);
            klfuzz::Require(width > 0 && height > 0);
            qos->GetMaxSize(width, height);
            klfuzz::Require(width > 0 && height > 0);
            klfuzz::Require((session->GetAllowedAVChannels() & 1) == audioBit);
            camera->OptimizeEncParameters(false);
            const auto state = camera->GetEncodingState();
            klfuzz::Require(state.frameDivisor >= 1 && state.frameDivisor <= 5);
            klfuzz::Require((state.captureWidth == 640 && state.captureHeight == 480) ||
                            (state.captureWidth == 320 && state.captureHeight == 240));
        });
    return 0;
}
