#pragma once

#include <cstdint>
#include <memory>

#include "media/voip/codecs/IAudioCodec.h"
#include "media/voip/codecs/SpeexEncoderSettings.h"

struct SpeexBits;

namespace klmultimedia
{

// Speex wideband voice (16 kHz, 16 bits, mono), several codec frames per
// packet. The encoder takes the user's Speex settings and makes the init
// command (type 41, session class, with every setting) that the decoder is
// made from.
//
// Init command parameters (four bytes each): 1 codec type (1), 10 bits per
// sample, 11 channels, 12 sample rate, 20 VBR, 21 bit rate in bytes per
// second, 22 complexity, 23 quality, 24 VAD, 25 DTX, 26 frames per packet.
//
// One thread at a time; no callbacks.
class CAudioCodecSpeex : public IAudioCodec
{
public:
    // An encoder of `framesPerPacket` frames per packet (0: the setting);
    // `initCommand` is replaced with the encoder's init command.
    CAudioCodecSpeex(int framesPerPacket, std::shared_ptr<klhelper::BCommand>& initCommand);
    // A decoder from a received init command; a missing value reads as 0.
    explicit CAudioCodecSpeex(const klhelper::BCommand& initCommand);
    ~CAudioCodecSpeex() override;

    AudioFormat GetFormat() const override { return m_format; }
    // Encoder: frames per packet × frame size samples into at most
    // `outputCapacity` bytes; the byte count. Decoder: one packet (or, with
    // `lost` or no input, concealment) into frames per packet frames of
    // 16-bit samples, which `outputCapacity` must hold; the result of the
    // last frame's decoding (0 success), 0 too when the output is too small.
    int Process(const void* input, void* output, int inputBytes, int outputCapacity,
                bool lost) override;
    int GetFramesPerPacket() const override { return static_cast<int>(m_framesPerPacket); }
    int GetFrameSize() const override { return m_frameSize; }
    // The voice activity of the last decoded frame; 0 for an encoder.
    int GetActivity() override;
    bool IsCompatible(const klhelper::BCommand& initCommand) const override;

    const SpeexEncoderSettings& GetSettings() const { return m_settings; }

private:
    int Encode(const void* input, int inputBytes, void* output, int outputCapacity);
    int Decode(const void* input, int inputBytes, void* output, int outputCapacity, bool lost);
    void ComputePacketPCMSize();
    std::shared_ptr<klhelper::BCommand> MakeInitCommand() const;

    AudioFormat m_format{16000, 16, 1};
    std::unique_ptr<SpeexBits> m_bits;
    void* m_state = nullptr;
    int m_frameSize = 0;
    std::uint32_t m_framesPerPacket = 0;
    SpeexEncoderSettings m_settings;
};

}  // namespace klmultimedia
