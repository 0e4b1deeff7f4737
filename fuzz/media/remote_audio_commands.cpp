// A partner's remote audio as the receiver of an outgoing session takes it:
// command records in wire form. Type 74 (the init command) and type 73 (the
// audio data) go to the receiver as they are; any other type acts by its
// value: 0 enables, 1 disables, 2 registers a partner's stream (parameter 0
// its ID, parameter 1 odd for the control stream, else the data stream), 3
// unregisters it, 4 to 7 pull that many 20-ms buffers from the player as the
// audio driver would. Players are the classic player without a device, made
// from whatever init command the partner sends. Whatever the fields: a pull
// fills exactly the buffer asked for, and nothing is read or written past a
// buffer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/net/DataStream.h"
#include "core/net/StreamType.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/media/FuzzMediaSession.h"
#include "media/audio/hub/AudioPlaybackRequest.h"
#include "media/audio/hub/CAudioDriver.h"
#include "media/remoteaudio/CRemoteAudioPlayer.h"
#include "media/remoteaudio/CRemoteAudioReceiver.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace
{

constexpr int kMostRemoteCommandRecords = 128;
constexpr std::uint32_t kRemoteCommandSession = 91;
const klhelper::ParticipantIdentifier kRemoteCommandSelf(0x5151, kRemoteCommandSession);
const klhelper::ParticipantIdentifier kRemoteCommandPartner(0x6161, 7);
// Around the pulled buffer: what must stay as it was.
constexpr std::size_t kRemoteCommandGuard = 64;
constexpr std::int16_t kRemoteCommandMark = 0x2A2A;

std::shared_ptr<klfuzz::FuzzMediaSession> MakeRemoteCommandSession()
{
    auto connectParam = klshared::CreateConnectParam(nullptr, false);
    connectParam->sessionID = kRemoteCommandSession;
    connectParam->connectionMode = klshared::kRemoteControlConnection;
    connectParam->GetParticipantManager()->SetMyParticipantIdentifier(kRemoteCommandSelf);
    return std::make_shared<klfuzz::FuzzMediaSession>(connectParam);
}

void PullRemoteAudio(klmultimedia::CRemoteAudioPlayer& player)
{
    const klmultimedia::AudioDeviceFormat& format = player.GetFormat();
    const std::size_t wanted = std::size_t{format.sampleRate} / 50 * format.channels;
    std::vector<std::int16_t> buffer(wanted + 2 * kRemoteCommandGuard, kRemoteCommandMark);
    klmultimedia::AudioPlaybackRequest request;
    request.instance = &player;
    request.samples = buffer.data() + kRemoteCommandGuard;
    request.byteSize = static_cast<std::uint32_t>(wanted * 2);
    player.GetAudioData(request);
    const auto untouched = [](std::int16_t value) { return value == kRemoteCommandMark; };
    klfuzz::Require(std::all_of(buffer.begin(), buffer.begin() + kRemoteCommandGuard, untouched));
    klfuzz::Require(std::all_of(buffer.end() - kRemoteCommandGuard, buffer.end(), untouched));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const auto session = MakeRemoteCommandSession();
    const auto receiver = std::make_shared<klmultimedia::CRemoteAudioReceiver>(
        session, klmultimedia::RemoteAudioReceiverOptions(),
        [](const klmultimedia::RemoteAudioReceiverOptions&, const klmultimedia::AudioFormat& format,
           const std::shared_ptr<klhelper::BCommand>& initCommand)
        {
            return std::make_shared<klmultimedia::CRemoteAudioPlayer>(
                format, initCommand, [] { return std::shared_ptr<klmultimedia::CAudioDriver>(); });
        },
        [](std::function<void()> work) { work(); });

    klfuzz::ForEachCommandRecord(
        data, size, kMostRemoteCommandRecords,
        [&](klhelper::BCommand& record)
        {
            const std::uint8_t type = record.GetCommandType();
            if (type == 74)
            {
                receiver->HandleInitCommand(record);
                return;
            }
            if (type == 73)
            {
                receiver->HandleAudioData(record);
                return;
            }
            klhelper::DataStream stream;
            stream.source = kRemoteCommandPartner;
            stream.streamID = record.GetParamUInt(0).second;
            stream.streamType = (record.GetParamUInt(1).second & 1) != 0
                                    ? klhelper::StreamType_RemoteAudioControl
                                    : klhelper::StreamType_RemoteAudio;
            stream.requiredFeatures = 1;
            switch (type % 8)
            {
                case 0:
                    receiver->Enable();
                    break;
                case 1:
                    receiver->Disable();
                    break;
                case 2:
                    receiver->OnStreamRegistered(stream);
                    break;
                case 3:
                    receiver->OnStreamUnregistered(stream);
                    break;
                default:
                {
                    const auto player = std::dynamic_pointer_cast<klmultimedia::CRemoteAudioPlayer>(
                        receiver->GetPlayer());
                    for (int pull = 0; player && pull < type % 8; ++pull)
                    {
                        PullRemoteAudio(*player);
                    }
                    break;
                }
            }
        });
    return 0;
}
