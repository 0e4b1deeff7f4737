/*
 * Assembles the filters that turn PCM frames into encoded packets and hands back both ends of the
 * chain. Create picks a builder by version number; the builders hold no state, so a temporary is
 * enough. Both chains end in an encoder filter around a codec from IAudioCodec::Create, which is
 * also given the init command. The Speex chain puts a frame merger and a pipe in front of it,
 * while in the Opus chain the encoder filter is both ends.
 */
#include "media/audio/capture/IVoiceSenderEncodingPipeline.h"

#include "core/wire/BCommand.h"
#include "media/audio/capture/OpusInitData.h"
#include "media/pipeline/stages/DelegatingFilter.h"
#include "media/pipeline/stages/SynchronousPipe.h"
#include "media/voip/DataTypeAudioFrame.h"
#include "media/voip/codecs/AudioEncoderProcessor.h"
#include "media/voip/codecs/IAudioCodec.h"
#include "media/voip/filters/DataFusionFilter.h"
#include "media/voip/processors/AudioFramePCMInt16Merger.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

namespace
{

constexpr std::int32_t kDefaultSpeexFramesPerPacket = 4;
constexpr std::int32_t kDefaultOpusBitrate = 30000;
constexpr std::uint8_t kOpusDescriptionCommandType = 84;
constexpr int kExpectedPacketLossPercent = 20;

std::shared_ptr<MultimediaPipeline::IFilter> MakeEncoderFilter(std::shared_ptr<IAudioCodec> codec)
{
    return std::make_shared<MultimediaPipeline::DelegatingFilter>(
        std::make_shared<AudioEncoderProcessor>(std::move(codec)));
}

}  // namespace

std::shared_ptr<MultimediaPipeline::IFilter> IVoiceSenderEncodingPipeline::Create(
    std::int32_t version, const DataTypeAudioFramePCM& format,
    std::shared_ptr<MultimediaPipeline::IFilter>& outputFilter,
    const std::shared_ptr<PipelineFactory>& factory,
    std::shared_ptr<klhelper::BCommand>& initCommand)
{
    switch (version)
    {
        case VersionV1:
            return VoiceSenderV1EncodingPipeline().Build(format, outputFilter, factory,
                                                         initCommand);
        // VersionV3 has the value 2, so a caller passing 2 gets Opus, while 3 falls through to the
        // default and gets a null pointer.
        case VersionV3:
            return VoiceSenderV3EncodingPipeline().Build(format, outputFilter, factory,
                                                         initCommand);
        default:
            return nullptr;
    }
}

std::shared_ptr<MultimediaPipeline::IFilter> VoiceSenderV1EncodingPipeline::Build(
    const DataTypeAudioFramePCM& /*format*/,
    std::shared_ptr<MultimediaPipeline::IFilter>& outputFilter,
    const std::shared_ptr<PipelineFactory>& /*factory*/,
    std::shared_ptr<klhelper::BCommand>& initCommand)
{
    std::int32_t framesPerPacket = klshared::GetUserSettingInt(
        klshared::UserSettingsKeys::MultiMedia_AudioSpxFpp, kDefaultSpeexFramesPerPacket);
    // The merger and the codec (which announces the count to the partner)
    // must agree; a packet holds at least one frame.
    if (framesPerPacket < 1)
        framesPerPacket = kDefaultSpeexFramesPerPacket;
    // The cast to unsigned relies on the check above: a setting of -1 would otherwise become
    // 4294967295 frames per unit.
    auto fusion = std::make_shared<MultimediaPipeline::DataFusionFilter>(
        std::make_unique<AudioFramePCMInt16Merger>(), static_cast<std::uint32_t>(framesPerPacket));
    const auto pipe = MultimediaPipeline::SynchronousPipe::Create();
    fusion->SetOutput(pipe->GetInputPort());

    // A failed codec still gets its chain: the encoder then drops frames.
    std::shared_ptr<IAudioCodec> codec;
    IAudioCodec::Create(codec, initCommand, IAudioCodec::kCodecTypeSpeex, framesPerPacket);
    const auto encoder = MakeEncoderFilter(std::move(codec));
    pipe->SetFilter(encoder);
    // The caller connects behind the encoder but pushes its frames into the merger, so the two
    // ends differ here.
    outputFilter = encoder;
    return fusion;
}

OpusInitData VoiceSenderV3EncodingPipeline::MakeOpusInitData(const DataTypeAudioFramePCM& format)
{
    OpusInitData init;
    // For a mono format the product is just the samples per frame: 20 ms at 16 kHz give 320.
    init.frameSize = static_cast<std::int32_t>(format.GetSamplesPerFrame() * format.GetChannels());
    init.sampleRate = static_cast<std::int32_t>(format.GetSampleRate());
    init.channels = 1;
    init.bitrate = klshared::GetUserSettingInt(
        klshared::UserSettingsKeys::MultiMedia_AudioCodecMaxBitrate, kDefaultOpusBitrate);
    // With one frame a packet, this chain needs no merger in front of the encoder.
    init.framesPerPacket = 1;
    init.application = OpusInitData::ApplicationVoice;
    init.inbandFec = true;
    return init;
}

std::shared_ptr<MultimediaPipeline::IFilter> VoiceSenderV3EncodingPipeline::Build(
    const DataTypeAudioFramePCM& format, std::shared_ptr<MultimediaPipeline::IFilter>& outputFilter,
    const std::shared_ptr<PipelineFactory>& /*factory*/,
    std::shared_ptr<klhelper::BCommand>& initCommand)
{
    // This replaces whatever pointer the caller passed in, before the codec is made; the Speex
    // chain passes the caller's pointer on instead.
    initCommand = std::make_shared<klhelper::BCommand>(kOpusDescriptionCommandType);
    std::shared_ptr<IAudioCodec> codec;
    IAudioCodec::Create(codec, initCommand, IAudioCodec::kCodecTypeOpus, MakeOpusInitData(format));
    // This has to come before MakeEncoderFilter, because the move there leaves the local pointer
    // null. The check covers a codec that could not be made; the chain is built all the same.
    if (codec)
        codec->SetExpectedPacketLoss(kExpectedPacketLossPercent);
    const auto encoder = MakeEncoderFilter(std::move(codec));
    outputFilter = encoder;
    return encoder;
}

}  // namespace klmultimedia
