// A partner's meeting voice as one participant's receive channel takes it:
// the first byte gives the clock ticks that follow each command (its low
// three bits), then command records in wire form. A record of a voice type
// (41, 43, 54, 84 to 87) goes to the channel as it is; any other type is
// mapped onto one of them by its value. The channel makes its decoder from
// whatever init command the partner sends (codec, frame size, rate,
// channels, frames per packet) and decodes the partner's payloads into the
// mixer's frames, cut by a splitter for long packets; the chain ends in no
// mixer. Whatever the fields: nothing is read or written past a buffer, and
// a new pipeline is complete only for a codec the program has.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/threads/Clock.h"
#include "media/voip/codecs/IAudioCodec.h"
#include "media/voip/receiver/VoiceReceiverAudioPipeline.h"
#include "media/voip/receiver/VoiceReceiverChannel.h"
#include "media/voip/receiver/VoiceReceiverChannelPipeline.h"

namespace
{

constexpr int kMostReceiveChannelRecords = 128;
constexpr std::uint8_t kReceiveChannelTypes[] = {41, 43, 54, 84, 85, 86, 87, 85};
const klhelper::ParticipantIdentifier kReceiveChannelPartner(0x4321, 78);

bool IsReceiveChannelVoiceType(std::uint8_t type)
{
    return type == 41 || type == 43 || type == 54 || (type >= 84 && type <= 87);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size == 0)
    {
        return 0;
    }
    const unsigned ticksPerCommand = data[0] & 7u;
    // Synchronous: no pool, every stage runs in this thread.
    const auto factory = std::make_shared<klmultimedia::PipelineFactory>(nullptr, true);
    const auto clock = factory->CreateClock();
    const auto channel = klmultimedia::VoiceReceiverChannel::Create(
        kReceiveChannelPartner, 78, klmultimedia::VoiceReceiverAudioPipeline::Format(), factory,
        clock, L"Fuzz");

    klfuzz::ForEachCommandRecord(
        data + 1, size - 1, kMostReceiveChannelRecords,
        [&](klhelper::BCommand& record)
        {
            const std::uint8_t type = record.GetCommandType();
            record.SetCommandType(IsReceiveChannelVoiceType(type) ? type
                                                                  : kReceiveChannelTypes[type % 8]);
            record.SetParticipantIdentifier(kReceiveChannelPartner);
            auto command = std::make_shared<klhelper::BCommand>(record);
            const auto before = channel->GetPipeline();
            channel->ProcessCommand(command);
            const auto& after = channel->GetPipeline();
            if (after && after != before && after->IsBuilt())
            {
                const std::int32_t codec = command->GetParamInt(1).second;
                klfuzz::Require(codec == klmultimedia::IAudioCodec::kCodecTypeSpeex ||
                                codec == klmultimedia::IAudioCodec::kCodecTypeOpus);
                klfuzz::Require(after->GetInputPort() != nullptr);
            }
            clock->Tick(ticksPerCommand);
        });
    return 0;
}
