#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "tests/media/voip/codecs/CodecTestSupport.h"

namespace klhelper
{
class BCommand;
}
namespace klmultimedia
{
class IAudioCodec;
}

// What the remote-audio tests share: a partner's 48-kHz Opus stream (the
// encoder, its init command and packets in the partner's frame container)
// and the tone analysis of interleaved samples. Signals and the port that
// keeps a chain's units are the capture tests' (AudioCaptureTestSupport.h).
namespace kltest
{

constexpr int kRemoteRate = 48000;

struct RemoteOpusStream
{
    std::shared_ptr<klmultimedia::IAudioCodec> encoder;
    std::shared_ptr<klhelper::BCommand> initCommand;
    int channels = 0;
    int frameSize = 0;  // samples of one codec frame over all channels
    int framesPerPacket = 0;
};

// An encoder of 10-ms frames at 48 kHz for general audio, and its init
// command (type 74 with the codec's parameters 1 to 5).
RemoteOpusStream MakeRemoteOpusStream(int channels, int framesPerPacket);

// The interleaved samples as packets of `framesPerPacket` frames, each in
// the frame container; a tail shorter than a packet is left out.
std::vector<klhelper::ByteArrayTuple> EncodeRemotePackets(RemoteOpusStream& stream,
                                                          const std::vector<std::int16_t>& samples);

// AnalyseTones of interleaved samples, written to `folder` first.
std::optional<std::vector<ToneReport>> AnalyseChannels(const std::vector<std::int16_t>& samples,
                                                       int channels, int rate,
                                                       const std::string& folder,
                                                       double skipSeconds);

}  // namespace kltest
