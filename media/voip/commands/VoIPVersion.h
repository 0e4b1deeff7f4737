#pragma once

#include <cstdint>

namespace klmultimedia
{

// The protocol version of a partner's meeting voice: V1 travels in the
// session's command channel, V3 on two meeting streams of the sender's own
// (a control and a data stream).
enum VoIP_Version : std::uint32_t
{
    VoIP_Version_Unknown = 0,
    VoIP_Version_V1 = 1,
    VoIP_Version_V3 = 2,
};

// "(Unknown)", "V1" or "V3", as log lines show a version.
const wchar_t* VoIPVersionText(VoIP_Version version);

// The voice commands (command class 4) of both versions.
enum VoiceCommandType : std::uint8_t
{
    VoiceCommandV1Init = 41,
    VoiceCommandV1ChannelNotice = 42,
    VoiceCommandV1Data = 43,
    VoiceCommandV1Stop = 54,
    VoiceCommandV3Init = 84,
    VoiceCommandV3Data = 85,
    VoiceCommandV3ResetBuffer = 86,
    VoiceCommandV3Stop = 87,
};

// The meeting streams voice uses: a partner's V1 stream, and the two V3
// streams.
constexpr std::uint32_t kVoiceStreamTypeV1Audio = 3;
constexpr std::uint32_t kVoiceStreamTypeV3Control = 25;
constexpr std::uint32_t kVoiceStreamTypeV3Data = 26;

// The channel flags of the pseudo socket: audio data, stop, reset and the V3
// control commands go as 136, the V1 init command and channel notice as 192.
constexpr std::uint32_t kVoiceChannelFlagsData = 136;
constexpr std::uint32_t kVoiceChannelFlagsV1Setup = 192;

// The value of parameter 245 that puts a V1 command on the session's
// implicit audio stream.
constexpr std::uint32_t kVoiceV1Routing = 4;

// The parameters of the voice commands and where they go.
constexpr std::uint8_t kVoiceCommandClass = 4;
constexpr std::uint8_t kVoiceParamSequence = 0;      // V3 data and reset
constexpr std::uint8_t kVoiceParamPayload = 1;       // data of both versions
constexpr std::uint8_t kVoiceParamStopSequence = 1;  // V3 stop
constexpr std::uint32_t kVoicePartnerDestination = 1;

}  // namespace klmultimedia
