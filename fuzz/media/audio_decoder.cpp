// A partner's voice as a receiver takes it: the input starts with the
// decoder's init command in wire form (parameter 1 chooses Opus or Speex),
// then packets, each a flag byte (bit 0: the packet stands for a lost one;
// bits 1 to 7: the output room in 512-byte steps), a 16-bit little-endian
// length and the bytes. Each packet goes through the decoder that
// IAudioCodec::CreateDecoder made. The decoder never writes past the room
// it was given, answers only its documented results, and a working decoder
// accepts the command it was made from.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "media/voip/codecs/IAudioCodec.h"

namespace
{
// Packets of one input: enough to reach the decoders' state changes.
constexpr int kMostAudioPackets = 64;
constexpr std::size_t kAudioGuardBytes = 64;
constexpr std::uint8_t kAudioGuardByte = 0xA7;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    auto command = std::make_shared<klhelper::BCommand>();
    const std::int32_t used = command->Parse(data, static_cast<std::int32_t>(size));
    std::shared_ptr<klmultimedia::IAudioCodec> decoder;
    klmultimedia::IAudioCodec::CreateDecoder(decoder, command);
    if (!decoder || used <= 0)
        return 0;
    const auto type = command->GetParamInt(1).second;
    klfuzz::Require(decoder->GetMode() == klmultimedia::IAudioCodec::ModeDecoder);
    if (type == klmultimedia::IAudioCodec::kCodecTypeSpeex || decoder->GetActivity() == 1)
        klfuzz::Require(decoder->IsCompatible(*command));

    klfuzz::FuzzInput input(data + used, size - static_cast<std::size_t>(used));
    for (int packet = 0; packet < kMostAudioPackets && input.Left() > 0; ++packet)
    {
        const std::uint8_t flags = input.TakeByte();
        const std::uint32_t length = input.TakeByte() | (input.TakeByte() << 8);
        const std::vector<std::uint8_t> bytes = input.TakeBytes(length);
        const std::size_t room = static_cast<std::size_t>(flags >> 1) * 512;
        // 16-bit samples: the buffer is one of them, the guard after the room.
        std::vector<std::int16_t> output((room + kAudioGuardBytes) / 2);
        auto* raw = reinterpret_cast<std::uint8_t*>(output.data());
        std::fill(raw + room, raw + room + kAudioGuardBytes, kAudioGuardByte);

        const int result = decoder->Process(bytes.empty() ? nullptr : bytes.data(), output.data(),
                                            static_cast<int>(bytes.size()), static_cast<int>(room),
                                            (flags & 1) != 0);
        if (type == klmultimedia::IAudioCodec::kCodecTypeOpus)
            klfuzz::Require(result == 0 || result == 1);
        else
            klfuzz::Require(result <= 0 && result >= -2);
        for (std::size_t i = room; i < room + kAudioGuardBytes; ++i)
            klfuzz::Require(raw[i] == kAudioGuardByte);
        (void)decoder->GetActivity();
    }
    return 0;
}
