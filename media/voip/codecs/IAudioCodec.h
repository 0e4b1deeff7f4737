#pragma once

#include <any>
#include <cstdint>
#include <memory>

#include "media/voip/AudioFormat.h"

namespace klhelper
{
class BCommand;
}

namespace klmultimedia
{

// An audio encoder or decoder behind one interface, made only by the two
// factories below. The sender makes an encoder from its settings; the
// encoder fills an init command that travels to the receivers, and each
// receiver makes its decoder from that command (parameter 1 is the codec
// type). A codec has no lock: one pipeline stage uses it at a time. The
// factories keep no state and may be called from any thread.
class IAudioCodec
{
public:
    // Codec type numbers, parameter 1 of an init command.
    static constexpr std::int32_t kCodecTypeSpeex = 1;
    static constexpr std::int32_t kCodecTypeOpus = 6;

    enum Mode : std::int32_t
    {
        ModeNone = 0,
        ModeEncoder = 1,
        ModeDecoder = 2
    };

    virtual ~IAudioCodec() = default;

    // 1 for Speex, 0 for Opus.
    virtual int GetVariant() const { return m_variant; }
    virtual AudioFormat GetFormat() const = 0;
    // Encodes or decodes one packet according to the mode: an encoder takes
    // `inputBytes` of PCM (16-bit samples) and writes at most
    // `outputCapacity` bytes of packet, returning their number; a decoder
    // takes one packet, or conceals a missing one when `lost` is set, and
    // writes PCM. 0 when nothing came out (or, for Speex decoding, success;
    // see the codec).
    virtual int Process(const void* input, void* output, int inputBytes, int outputCapacity,
                        bool lost) = 0;
    virtual int GetFramesPerPacket() const { return 0; }
    // Samples per codec frame.
    virtual int GetFrameSize() const { return 0; }
    // Opus: 1 when the library objects were made; Speex: the voice activity
    // its state reports.
    virtual int GetActivity() { return 0; }
    // Whether a received init command describes this codec's configuration;
    // a codec is replaced, never reconfigured, when it does not.
    virtual bool IsCompatible(const klhelper::BCommand& initCommand) const = 0;
    // Whether the encoder adds in-band forward error correction.
    virtual int GetInbandFec() { return 0; }
    virtual void SetExpectedPacketLoss(int /*percent*/) {}

    int GetMode() const { return m_mode; }
    // PCM bytes of one packet (Speex only; 0 otherwise).
    int GetPacketPCMSize() const { return m_packetPCMSize; }

    // Makes an encoder of `codecType` into `result`: Opus wants an
    // OpusInitData in `initData` and writes its parameters into
    // `initCommand` when it is set; Speex wants an int (frames per packet, 0
    // for the setting) and replaces `initCommand` with its own. An
    // unsupported type or init data of the wrong type is logged and leaves
    // `result` as it was. A codec whose library set-up failed is still
    // returned.
    static void Create(std::shared_ptr<IAudioCodec>& result,
                       std::shared_ptr<klhelper::BCommand>& initCommand, std::int32_t codecType,
                       const std::any& initData);
    // Makes a decoder from a received init command; a missing parameter 1
    // reads as type 0, which no codec has.
    static void CreateDecoder(std::shared_ptr<IAudioCodec>& result,
                              const std::shared_ptr<klhelper::BCommand>& initCommand);

protected:
    IAudioCodec() = default;
    IAudioCodec(const IAudioCodec&) = delete;
    IAudioCodec& operator=(const IAudioCodec&) = delete;

    std::int32_t m_mode = ModeNone;
    std::int32_t m_variant = 0;
    std::int32_t m_packetPCMSize = 0;
};

}  // namespace klmultimedia
