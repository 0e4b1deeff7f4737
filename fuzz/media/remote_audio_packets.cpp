// A partner's remote-audio stream as the pipeline player takes it: the
// first byte chooses the stream (bit 0: stereo, else mono; bits 1 and 2:
// frames per packet less one) of a real 48-kHz Opus decoder with 10-ms
// frames. With bit 3 set the partner's own values follow instead: the codec
// type (one byte), then 32-bit little-endian frame size, channels, sample
// rate and frames per packet of the init command and the stream format's
// sample rate and channels; such a stream may get no player (the owner is
// still told once that its port is not fed). Then records, each a flag byte (bits 0 and 1: playback
// ticks after the packet; bit 2: stop playback before it; bit 3: a 4-byte little-endian sequence
// number follows, else the last one plus one), a 16-bit little-endian length and the packet's bytes
// (the frame container, as the partner sent it). Whatever the bytes and sequence numbers, only
// 20-ms stereo 16-bit frames at 48 kHz and sender-status units leave, at
// most one frame per tick, and the owner hears once that the output is no
// longer fed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "media/audio/hub/CreateRemoteAudioPlayer.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/RemoteAudioPipeline.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"
#include "media/remoteaudio/IRemoteAudioPlayer.h"
#include "media/voip/codecs/IAudioCodec.h"

namespace
{

// Records of one input: enough for the jitter buffer's start, losses and
// stops, few enough to keep an input fast.
constexpr int kMostRemoteAudioRecords = 256;

struct RemoteAudioFuzzStream
{
    std::uint32_t codecType = klmultimedia::IAudioCodec::kCodecTypeOpus;
    std::uint32_t frameSize = 0;
    std::uint32_t channels = 0;
    std::uint32_t sampleRate = 48000;
    std::uint32_t framesPerPacket = 0;
    klmultimedia::AudioFormat format;
};

RemoteAudioFuzzStream TakeRemoteAudioFuzzStream(klfuzz::FuzzInput& input, bool& partnerValues)
{
    const std::uint8_t choice = input.TakeByte();
    RemoteAudioFuzzStream stream;
    partnerValues = (choice & 8) != 0;
    if (partnerValues)
    {
        stream.codecType = input.TakeByte();
        stream.frameSize = input.TakeUInt32();
        stream.channels = input.TakeUInt32();
        stream.sampleRate = input.TakeUInt32();
        stream.framesPerPacket = input.TakeUInt32();
        stream.format.sampleRate = input.TakeUInt32();
        stream.format.channels = input.TakeUInt32();
        stream.format.bitsPerSample = 16;
        return stream;
    }
    stream.channels = (choice & 1) != 0 ? 2 : 1;
    stream.frameSize = 480 * stream.channels;
    stream.framesPerPacket = ((choice >> 1) & 3) + 1;
    stream.format = klmultimedia::AudioFormat(48000, 16, stream.channels);
    return stream;
}

std::shared_ptr<klhelper::BCommand> RemoteAudioFuzzInit(const RemoteAudioFuzzStream& stream)
{
    auto command = std::make_shared<klhelper::BCommand>(74);
    command->AddParamUInt(1, stream.codecType);
    command->AddParamUInt(2, stream.frameSize);
    command->AddParamUInt(3, stream.channels);
    command->AddParamUInt(4, stream.sampleRate);
    command->AddParamUInt(5, stream.framesPerPacket);
    return command;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    bool partnerValues = false;
    const RemoteAudioFuzzStream stream = TakeRemoteAudioFuzzStream(input, partnerValues);

    std::vector<MultimediaPipeline::DataPtr> output;
    int released = 0;
    const auto port = std::make_shared<MultimediaPipeline::PipeInputPort>(
        [&output](const MultimediaPipeline::DataPtr& unit) { output.push_back(unit); });
    klmultimedia::RemoteAudioReceiverOptions options;
    // Synchronous and without a pool: every stage and clock runs in the
    // fuzzing thread, and no thread is left to join at exit.
    options.pipelineFactory = std::make_shared<klmultimedia::PipelineFactory>(nullptr, true);
    const auto clock = options.pipelineFactory->CreateClock();
    options.playbackClock = clock;
    options.outputPortProvider = [port] { return port; };
    options.releaseCallback = [&released, port](const MultimediaPipeline::PipeInputPortPtr& given)
    {
        klfuzz::Require(given == port);
        ++released;
    };

    auto player =
        klmultimedia::CreateRemoteAudioPlayer(options, stream.format, RemoteAudioFuzzInit(stream));
    if (!player)
    {
        // Only a partner's own values may describe a stream nobody plays.
        klfuzz::Require(partnerValues && released == 1);
        return 0;
    }
    // A player exists only for a stream of its codec's format.
    klfuzz::Require(!player->NeedsNewPlayer(stream.format, RemoteAudioFuzzInit(stream)));
    if (stream.codecType == klmultimedia::IAudioCodec::kCodecTypeOpus)
    {
        // The Opus codec takes the command's values as they are: the stream
        // is the codec's and a packet is at most the longest the chain takes.
        klfuzz::Require(stream.format.sampleRate == stream.sampleRate &&
                        stream.format.channels == stream.channels && stream.channels != 0);
        const std::uint64_t packetSamples =
            std::uint64_t{stream.framesPerPacket} * (stream.frameSize / stream.channels);
        klfuzz::Require(static_cast<double>(packetSamples) * 1000.0 <=
                        stream.sampleRate *
                            klmultimedia::RemoteAudioPipeline::kMaxPacketDurationMs);
    }
    std::uint32_t sequence = 0;
    std::size_t ticks = 0;
    for (int record = 0; record < kMostRemoteAudioRecords && input.Left() > 0; ++record)
    {
        const std::uint8_t flags = input.TakeByte();
        if ((flags & 4) != 0)
        {
            player->Play(false);
        }
        sequence = (flags & 8) != 0 ? input.TakeUInt32() : sequence + 1;
        const std::uint32_t length = input.TakeByte() | (input.TakeByte() << 8);
        const std::vector<std::uint8_t> bytes = input.TakeBytes(length);
        player->AddData(
            klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size())),
            sequence);
        const unsigned tickCount = flags & 3;
        clock->Tick(tickCount);
        ticks += tickCount;
    }
    player->Play(false);
    clock->Tick(8);
    ticks += 8;
    player.reset();
    klfuzz::Require(released == 1);

    std::size_t frames = 0;
    for (const auto& unit : output)
    {
        if (unit->GetKind() == MultimediaPipeline::DataKindSenderStatus)
        {
            continue;
        }
        const auto* frame = dynamic_cast<const klmultimedia::AudioFramePCMInt16*>(unit.get());
        klfuzz::Require(frame != nullptr);
        klfuzz::Require(frame->GetFormat().GetSampleRate() == 48000 &&
                        frame->GetFormat().GetChannels() == 2 &&
                        frame->GetSampleCount() == 2 * 960);
        ++frames;
    }
    klfuzz::Require(frames <= ticks);
    return 0;
}
