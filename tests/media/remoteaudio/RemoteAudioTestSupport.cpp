/*
 * Builds an Opus encoder with its init command, cuts interleaved samples into container packets
 * with it, and hands decoded samples to the tone analysis through a raw file. The stream made
 * first carries the frame size and frames per packet that the packet cutting relies on, and its
 * encoder keeps state from one packet to the next.
 */
#include "tests/media/remoteaudio/RemoteAudioTestSupport.h"

#include <algorithm>
#include <cstdio>

#include "core/wire/BCommand.h"
#include "media/audio/capture/OpusInitData.h"
#include "media/voip/CEncodedAudioData.h"
#include "media/voip/codecs/IAudioCodec.h"

namespace kltest
{

RemoteOpusStream MakeRemoteOpusStream(int channels, int framesPerPacket)
{
    RemoteOpusStream stream;
    stream.channels = channels;
    // 10 ms is a hundredth of the rate: 480 samples per channel, so 960 for stereo.
    stream.frameSize = kRemoteRate / 100 * channels;
    stream.framesPerPacket = framesPerPacket;
    klmultimedia::OpusInitData settings;
    settings.frameSize = stream.frameSize;
    settings.sampleRate = kRemoteRate;
    settings.channels = channels;
    settings.bitrate = 64000 * channels;
    settings.framesPerPacket = framesPerPacket;
    settings.application = klmultimedia::OpusInitData::ApplicationAudio;
    // The command has to exist before Create, which is given it together with the settings.
    stream.initCommand = std::make_shared<klhelper::BCommand>(74);
    klmultimedia::IAudioCodec::Create(stream.encoder, stream.initCommand,
                                      klmultimedia::IAudioCodec::kCodecTypeOpus, settings);
    return stream;
}

std::vector<klhelper::ByteArrayTuple> EncodeRemotePackets(RemoteOpusStream& stream,
                                                          const std::vector<std::int16_t>& samples)
{
    std::vector<klhelper::ByteArrayTuple> packets;
    const auto frame = static_cast<std::size_t>(stream.frameSize);
    const std::size_t packet = frame * static_cast<std::size_t>(stream.framesPerPacket);
    // Stereo with two frames a packet takes 1920 samples. From 5000 samples come packets at 0 and
    // 1920; one at 3840 would need 5760. The packet size must be above zero, or the offset would
    // never advance.
    for (std::size_t offset = 0; offset + packet <= samples.size(); offset += packet)
    {
        klmultimedia::CEncodedAudioData container;
        for (int index = 0; index < stream.framesPerPacket; ++index)
        {
            std::vector<std::uint8_t> encoded(4000);
            // The offset counts samples, but the size passed is in bytes, hence frame * 2.
            const int length = stream.encoder->Process(
                samples.data() + offset + static_cast<std::size_t>(index) * frame, encoded.data(),
                static_cast<int>(frame * 2), static_cast<int>(encoded.size()), false);
            // A failed encode is added as an empty frame.
            container.AddFrame(encoded.data(), static_cast<std::size_t>(std::max(length, 0)));
        }
        const auto& bytes = container.GetBuffer();
        packets.push_back(
            klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    }
    return packets;
}

std::optional<std::vector<ToneReport>> AnalyseChannels(const std::vector<std::int16_t>& samples,
                                                       int channels, int rate,
                                                       const std::string& folder,
                                                       double skipSeconds)
{
    const std::string path = folder + "/analysed.raw";
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(samples.data(), sizeof(std::int16_t), samples.size(), file);
        // Closing writes out what is still buffered, so it has to come before AnalyseTones opens
        // the path.
        std::fclose(file);
    }
    return AnalyseTones(path, rate, channels, skipSeconds);
}

}  // namespace kltest
