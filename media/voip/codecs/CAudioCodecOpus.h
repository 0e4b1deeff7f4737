#pragma once

#include <cstdint>

#include "media/voip/codecs/IAudioCodec.h"

struct OpusEncoder;
struct OpusDecoder;

namespace klmultimedia
{

struct OpusInitData;

// Opus voice and audio, one frame per packet through Process. An encoder is
// made from the sender's settings and writes its configuration (parameters 1
// to 5, four bytes each) into the init command; a decoder is made from that
// command. A codec whose library object could not be made stays in its mode
// but reports activity 0 and encodes and decodes nothing.
//
// Init command: 1 codec type (6), 2 frame size in samples over all channels,
// 3 channels, 4 sample rate in Hz, 5 frames per packet.
//
// One thread at a time; no callbacks.
class CAudioCodecOpus : public IAudioCodec
{
public:
    // Bit rate limits per channel, in bits per second.
    static constexpr std::int32_t kMinBitratePerChannel = 8000;
    static constexpr std::int32_t kMaxBitratePerChannel = 130000;

    // An encoder; `initCommand` may be null.
    CAudioCodecOpus(const OpusInitData& settings, klhelper::BCommand* initCommand);
    // A decoder from a received init command.
    explicit CAudioCodecOpus(const klhelper::BCommand& initCommand);
    ~CAudioCodecOpus() override;

    AudioFormat GetFormat() const override { return m_format; }
    // Encoder: `inputBytes` of 16-bit PCM (one frame) into at most
    // `outputCapacity` bytes; the capacity must hold the bit rate's share of
    // one frame. Decoder: one packet (none, or `lost` set, conceals; with
    // `lost` and a packet, the frame before it is rebuilt from the packet's
    // redundancy) into a frame of 16-bit samples, which `outputCapacity`
    // must hold whole; 1 when samples came out. 0 on every failure.
    int Process(const void* input, void* output, int inputBytes, int outputCapacity,
                bool lost) override;
    int GetFramesPerPacket() const override { return static_cast<int>(m_framesPerPacket); }
    int GetFrameSize() const override { return static_cast<int>(m_frameSize); }
    int GetActivity() override { return m_valid ? 1 : 0; }
    bool IsCompatible(const klhelper::BCommand& initCommand) const override;
    int GetInbandFec() override;
    void SetExpectedPacketLoss(int percent) override;

    // Clamps to [8000, 130000] per channel (logging a value below the
    // minimum) and applies the rate to a working encoder.
    void SetBitrate(std::int32_t bitsPerSecond);
    // One frame of samples into at most the smaller of `capacity` and the
    // frame size bytes: the byte count, 0 on a failure.
    int Encode(const std::int16_t* samples, std::uint8_t* output, int capacity);
    // One packet (or none: concealment) into a frame of samples; 1 when
    // samples came out, 0 on a failure.
    int Decode(std::int16_t* output, const std::uint8_t* data, int length, bool useFec);

    std::int32_t GetBitrate() const { return m_bitrate; }

private:
    void SetUp(std::uint32_t frameSize, std::uint32_t sampleRate, std::uint32_t channels);
    bool IsVoiceEncoder() const;
    // Counts a library failure; the first and every 200th are logged.
    void ReportFailure(bool encoding, int result);

    bool m_valid = false;
    std::int32_t m_bitrate = kMinBitratePerChannel;
    std::uint32_t m_frameSize = 0;
    std::uint32_t m_channels = 0;
    std::uint32_t m_framesPerSecond = 0;
    OpusEncoder* m_encoder = nullptr;
    OpusDecoder* m_decoder = nullptr;
    AudioFormat m_format;
    std::uint32_t m_framesPerPacket = 0;
    std::uint32_t m_failures = 0;
    std::int32_t m_application = 0;
};

}  // namespace klmultimedia
