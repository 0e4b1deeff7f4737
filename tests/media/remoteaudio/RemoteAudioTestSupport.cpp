#include "tests/media/remoteaudio/RemoteAudioTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "core/wire/BCommand.h"
#include "media/audio/OpusInitData.h"
#include "media/pipeline/units/AudioFramePCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/CEncodedAudioData.h"
#include "media/voip/codecs/IAudioCodec.h"
#include "tests/support/ProcessRunner.h"

namespace kltest
{

RemoteOpusStream MakeRemoteOpusStream(int channels, int framesPerPacket)
{
    RemoteOpusStream stream;
    stream.channels = channels;
    stream.frameSize = kRemoteRate / 100 * channels;
    stream.framesPerPacket = framesPerPacket;
    klmultimedia::OpusInitData settings;
    settings.frameSize = stream.frameSize;
    settings.sampleRate = kRemoteRate;
    settings.channels = channels;
    settings.bitrate = 64000 * channels;
    settings.framesPerPacket = framesPerPacket;
    settings.application = klmultimedia::OpusInitData::ApplicationAudio;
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
    for (std::size_t offset = 0; offset + packet <= samples.size(); offset += packet)
    {
        klmultimedia::CEncodedAudioData container;
        for (int index = 0; index < stream.framesPerPacket; ++index)
        {
            std::vector<std::uint8_t> encoded(4000);
            const int length = stream.encoder->Process(
                samples.data() + offset + static_cast<std::size_t>(index) * frame, encoded.data(),
                static_cast<int>(frame * 2), static_cast<int>(encoded.size()), false);
            container.AddFrame(encoded.data(), static_cast<std::size_t>(std::max(length, 0)));
        }
        const auto& bytes = container.GetBuffer();
        packets.push_back(
            klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    }
    return packets;
}

std::optional<std::vector<ChannelTone>> AnalyseChannels(const std::vector<std::int16_t>& samples,
                                                        int channels, int rate,
                                                        const std::string& folder,
                                                        double skipSeconds)
{
    static const char* const kScript = R"(
import sys
import numpy as np
channels, rate = int(sys.argv[2]), int(sys.argv[3])
x = np.fromfile(sys.argv[1], dtype='<i2').astype(np.float64)
x = x[: len(x) // channels * channels].reshape(-1, channels)
x = x[int(float(sys.argv[4]) * rate):]
for c in range(channels):
    y = x[:, c] / 32768.0
    level = 10 * np.log10(np.mean(y ** 2) + 1e-20)
    y = y - y.mean()
    spectrum = np.abs(np.fft.rfft(y * np.hanning(len(y)))) ** 2
    freqs = np.fft.rfftfreq(len(y), 1.0 / rate)
    peak = int(np.argmax(spectrum[1:])) + 1
    near = np.abs(freqs - freqs[peak]) <= 10.0
    snr = 10 * np.log10(spectrum[near].sum() / (spectrum[~near].sum() + 1e-20))
    a, b, d = spectrum[peak - 1], spectrum[peak], spectrum[peak + 1]
    offset = 0.5 * (a - d) / (a - 2 * b + d) if (a - 2 * b + d) != 0 else 0.0
    print("%.3f %.3f %.3f" % ((peak + offset) * rate / len(y), level, snr))
)";
    const std::string path = folder + "/analysed.raw";
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(samples.data(), sizeof(std::int16_t), samples.size(), file);
        std::fclose(file);
    }
    const auto output = RunPython(kScript, {path, std::to_string(channels), std::to_string(rate),
                                            std::to_string(skipSeconds)});
    if (!output)
    {
        return std::nullopt;
    }
    std::istringstream in(*output);
    std::vector<ChannelTone> tones;
    ChannelTone tone;
    while (in >> tone.frequency >> tone.levelDb >> tone.snrDb)
    {
        tones.push_back(tone);
    }
    if (tones.size() != static_cast<std::size_t>(channels))
    {
        return std::nullopt;
    }
    return tones;
}

KeptUnits::KeptUnits()
    : m_units(std::make_shared<std::vector<MultimediaPipeline::DataPtr>>()),
      m_port(std::make_shared<MultimediaPipeline::PipeInputPort>(
          [units = m_units](const MultimediaPipeline::DataPtr& unit) { units->push_back(unit); }))
{
}

std::vector<std::int16_t> KeptUnits::Samples() const
{
    std::vector<std::int16_t> samples;
    for (const auto& unit : *m_units)
    {
        if (const auto* frame = dynamic_cast<const klmultimedia::AudioFramePCMInt16*>(unit.get()))
        {
            samples.insert(samples.end(), frame->GetSamples(),
                           frame->GetSamples() + frame->GetSampleCount());
        }
    }
    return samples;
}

std::string KeptUnits::Pattern() const
{
    std::string pattern;
    for (const auto& unit : *m_units)
    {
        switch (unit->GetKind())
        {
            case MultimediaPipeline::DataKindPCMFrame:
                pattern += 'P';
                break;
            case MultimediaPipeline::DataKindSenderStatus:
                pattern += static_cast<const MultimediaPipeline::ControlDataSenderStatus&>(*unit)
                                       .GetStatus() == 0
                               ? '0'
                               : '1';
                break;
            case MultimediaPipeline::DataKindMuteChannel:
                pattern += 'M';
                break;
            case MultimediaPipeline::DataKindEndOfStream:
                pattern += 'X';
                break;
            case MultimediaPipeline::DataKindEncodedAudioFrame:
                pattern += 'E';
                break;
            default:
                pattern += '?';
        }
    }
    return pattern;
}

}  // namespace kltest
