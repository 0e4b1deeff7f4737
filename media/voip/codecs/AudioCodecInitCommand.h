#pragma once

#include <cstdint>

namespace klmultimedia
{

// The fields of a voice stream's init command, named once for the encoder
// that writes it and the decoder made from it. The values are the wire
// format and must not change.
namespace audiocodecinit
{

// Every init command: the codec type (IAudioCodec::kCodecTypeSpeex,
// IAudioCodec::kCodecTypeOpus), u32.
constexpr std::uint8_t kCodecType = 1;

// An Opus stream's values, each u32.
namespace opus
{
constexpr std::uint8_t kFrameSize = 2;
constexpr std::uint8_t kChannels = 3;
constexpr std::uint8_t kSampleRate = 4;
constexpr std::uint8_t kFramesPerPacket = 5;
}  // namespace opus

// A Speex stream's init command (VoiceCommandV1Init on kVoiceV1Routing,
// media/voip/commands/VoIPVersion.h) carries a two-byte stream mark (1) and
// the codec's values, each u32.
namespace speex
{
constexpr std::uint8_t kStreamMark = 244;
constexpr std::uint8_t kBitsPerSample = 10;
constexpr std::uint8_t kChannels = 11;
constexpr std::uint8_t kSampleRate = 12;
constexpr std::uint8_t kVbr = 20;
constexpr std::uint8_t kBitrate = 21;
constexpr std::uint8_t kComplexity = 22;
constexpr std::uint8_t kQuality = 23;
constexpr std::uint8_t kVad = 24;
constexpr std::uint8_t kDtx = 25;
constexpr std::uint8_t kFramesPerPacket = 26;
}  // namespace speex

}  // namespace audiocodecinit
}  // namespace klmultimedia
