/*
 * Wraps one wideband Speex encoder or decoder behind the same Process call as the Opus codec. The
 * encoder takes its controls from the user settings and hands out an init command; a decoder is
 * built from that command and keeps its values so that IsCompatible can compare a later one. A
 * packet holds m_framesPerPacket frames in one bit stream, so Encode and Decode loop over the
 * frames while m_bits carries the position from one to the next. The library state and m_bits live
 * from constructor to destructor.
 */
#include "media/voip/codecs/CAudioCodecSpeex.h"

#include <speex/speex.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "media/voip/codecs/AudioCodecInitCommand.h"
#include "media/voip/commands/VoIPVersion.h"

namespace klmultimedia
{
namespace
{

// The ten values a decoder is made from and compared with, in the order of
// their parameter numbers.
struct SpeexDescription
{
    // Declaration order matters: ReadSpeexDescription and IsCompatible fill the struct by
    // position, so two swapped members would still compile and mix up their values.
    std::uint32_t bitsPerSample, channels, sampleRate;
    std::uint32_t vbr, bitrate, complexity, quality, vad, dtx, framesPerPacket;

    std::array<std::uint32_t, 10> Values() const
    {
        return {bitsPerSample, channels, sampleRate, vbr, bitrate,
                complexity,    quality,  vad,        dtx, framesPerPacket};
    }
};

// Index i here must name the same value as position i of SpeexDescription: 3 is VBR, 6 is quality.
constexpr std::array<std::uint8_t, 10> kSpeexDescriptionParams = {
    audiocodecinit::speex::kBitsPerSample, audiocodecinit::speex::kChannels,
    audiocodecinit::speex::kSampleRate,    audiocodecinit::speex::kVbr,
    audiocodecinit::speex::kBitrate,       audiocodecinit::speex::kComplexity,
    audiocodecinit::speex::kQuality,       audiocodecinit::speex::kVad,
    audiocodecinit::speex::kDtx,           audiocodecinit::speex::kFramesPerPacket};

// A missing parameter, or one of another width, reads as 0.
SpeexDescription ReadSpeexDescription(const klhelper::BCommand& command)
{
    std::array<std::uint32_t, 10> v{};
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = command.GetParamUInt(kSpeexDescriptionParams[i]).second;
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
}

}  // namespace

// Replaces whatever initCommand pointed to with a new command; the caller's previous object is not
// filled in.
CAudioCodecSpeex::CAudioCodecSpeex(int framesPerPacket,
                                   std::shared_ptr<klhelper::BCommand>& initCommand)
    : m_bits(std::make_unique<SpeexBits>()), m_settings(SpeexEncoderSettings::FromUserSettings())
{
    // The destructor picks the matching library call by this mode, so it must agree with the kind
    // of state created below.
    m_mode = ModeEncoder;
    m_variant = 1;
    // An argument of 0 takes the user setting; 3 overrides it. The result, not
    // m_settings.framesPerPacket, goes into the init command, so the receiver learns the count
    // really used.
    m_framesPerPacket = static_cast<std::uint32_t>(
        framesPerPacket != 0 ? framesPerPacket : m_settings.framesPerPacket);
    klhelper::Log(klhelper::LogFormat(L"CAudCodecSpeex:: fpp is %1% ") % m_framesPerPacket,
                  klhelper::LogLevelInfo);

    m_state = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    speex_bits_init(m_bits.get());
    for (const auto& control : m_settings.EncoderControls())
    {
        if (control.isFloat)
        {
            // The library reads through an untyped pointer, so the variable must have the type the
            // request expects; a float read as an integer would give a meaningless setting.
            float value = control.floatValue;
            speex_encoder_ctl(m_state, control.request, &value);
        }
        else
        {
            spx_int32_t value = control.value;
            speex_encoder_ctl(m_state, control.request, &value);
        }
    }
    speex_encoder_ctl(m_state, SPEEX_GET_FRAME_SIZE, &m_frameSize);
    ComputePacketPCMSize();
    initCommand = MakeInitCommand();
}

CAudioCodecSpeex::CAudioCodecSpeex(const klhelper::BCommand& initCommand)
    : m_bits(std::make_unique<SpeexBits>())
{
    m_mode = ModeDecoder;
    m_variant = 1;
    // Missing parameters arrive as 0. Without a frames-per-packet value the decoder has no frame
    // to decode, and Decode ends with -1.
    const SpeexDescription description = ReadSpeexDescription(initCommand);
    m_format = AudioFormat(description.sampleRate, description.bitsPerSample, description.channels);
    // The casts undo those of MakeInitCommand: -1 travels as 4294967295 and comes back as -1, so
    // both sides keep equal values.
    m_settings.bitrate = static_cast<std::int32_t>(description.bitrate);
    m_settings.complexity = static_cast<std::int32_t>(description.complexity);
    m_settings.quality = static_cast<std::int32_t>(description.quality);
    m_settings.vbr = static_cast<std::int32_t>(description.vbr);
    m_settings.vad = static_cast<std::int32_t>(description.vad);
    m_settings.dtx = static_cast<std::int32_t>(description.dtx);
    m_settings.framesPerPacket = static_cast<std::int32_t>(description.framesPerPacket);
    m_framesPerPacket = description.framesPerPacket;

    m_state = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    speex_bits_init(m_bits.get());
    // The sender's quality is handed on; its VAD and DTX are encoder
    // controls that the decoder refuses (with a warning on standard error
    // each time), so they are kept only for the comparison of commands.
    spx_int32_t value = m_settings.quality;
    speex_decoder_ctl(m_state, SPEEX_SET_QUALITY, &value);
    value = 1;
    speex_decoder_ctl(m_state, SPEEX_SET_ENH, &value);
    speex_decoder_ctl(m_state, SPEEX_GET_FRAME_SIZE, &m_frameSize);
    ComputePacketPCMSize();
}

CAudioCodecSpeex::~CAudioCodecSpeex()
{
    if (m_state)
    {
        if (m_mode == ModeEncoder)
            speex_encoder_destroy(m_state);
        else
            speex_decoder_destroy(m_state);
    }
    // The bit buffer is released whether or not a state was created, because both constructors
    // initialise it.
    speex_bits_destroy(m_bits.get());
}

void CAudioCodecSpeex::ComputePacketPCMSize()
{
    // PCM bytes of a whole packet: 2 frames of 320 samples with one channel of 16 bits give 2 x
    // 320 x 1 x 2 = 1280. A negative frame size counts as 0, and a result above INT32_MAX is
    // capped.
    const std::uint64_t bytes = std::uint64_t{m_framesPerPacket} *
                                std::uint64_t(std::max(m_frameSize, 0)) * m_format.channels *
                                (m_format.bitsPerSample / 8);
    m_packetPCMSize = static_cast<std::int32_t>(std::min<std::uint64_t>(bytes, INT32_MAX));
}

std::shared_ptr<klhelper::BCommand> CAudioCodecSpeex::MakeInitCommand() const
{
    // Copies the current values, so it must run after the settings and frames per packet are
    // final. A description parameter left out here would read as 0 at the receiver.
    auto command = std::make_shared<klhelper::BCommand>(VoiceCommandV1Init, kVoiceV1Routing);
    const std::array<std::uint8_t, 2> mark = {1, 0};
    command->AddParam(audiocodecinit::speex::kStreamMark, mark.data(),
                      static_cast<std::int32_t>(mark.size()));
    command->AddParamUInt(audiocodecinit::kCodecType, kCodecTypeSpeex);
    command->AddParamUInt(audiocodecinit::speex::kBitsPerSample, m_format.bitsPerSample);
    command->AddParamUInt(audiocodecinit::speex::kChannels, m_format.channels);
    command->AddParamUInt(audiocodecinit::speex::kSampleRate, m_format.sampleRate);
    command->AddParamUInt(audiocodecinit::speex::kVbr, static_cast<std::uint32_t>(m_settings.vbr));
    command->AddParamUInt(audiocodecinit::speex::kBitrate,
                          static_cast<std::uint32_t>(m_settings.bitrate));
    command->AddParamUInt(audiocodecinit::speex::kComplexity,
                          static_cast<std::uint32_t>(m_settings.complexity));
    command->AddParamUInt(audiocodecinit::speex::kQuality,
                          static_cast<std::uint32_t>(m_settings.quality));
    command->AddParamUInt(audiocodecinit::speex::kVad, static_cast<std::uint32_t>(m_settings.vad));
    command->AddParamUInt(audiocodecinit::speex::kDtx, static_cast<std::uint32_t>(m_settings.dtx));
    command->AddParamUInt(audiocodecinit::speex::kFramesPerPacket, m_framesPerPacket);
    return command;
}

int CAudioCodecSpeex::Process(const void* input, void* output, int inputBytes, int outputCapacity,
                              bool lost)
{
    if (!m_state)
        return 0;
    if (m_mode == ModeEncoder)
        return Encode(input, inputBytes, output, outputCapacity);
    return Decode(input, inputBytes, output, outputCapacity, lost);
}

int CAudioCodecSpeex::Encode(const void* input, int inputBytes, void* output, int outputCapacity)
{
    const std::size_t frameSamples = static_cast<std::size_t>(std::max(m_frameSize, 0));
    // Counts 16-bit samples: with 320 samples per frame and 2 frames, 1280 bytes are required.
    // Longer input is accepted, and what follows the last frame of the packet is ignored.
    const std::uint64_t neededBytes = std::uint64_t{m_framesPerPacket} * frameSamples * 2;
    if (inputBytes < 0 || std::uint64_t(inputBytes) < neededBytes)
    {
        klhelper::Log(klhelper::LogFormat(L"CAudCodecSpeex:: too few samples to encode (%1% "
                                          L"bytes)") %
                          inputBytes,
                      klhelper::LogLevelError);
        return 0;
    }
    // Starts an empty packet; without it the bits of the packet before would be sent again ahead
    // of the new ones.
    speex_bits_reset(m_bits.get());
    // The input may lie at any byte; the library reads aligned samples and
    // takes a non-const pointer.
    std::vector<spx_int16_t> frame(frameSamples);
    const auto* bytes = static_cast<const std::uint8_t*>(input);
    for (std::uint32_t i = 0; i < m_framesPerPacket; ++i)
    {
        std::memcpy(frame.data(), bytes + i * frameSamples * 2, frameSamples * 2);
        speex_encode_int(m_state, frame.data(), m_bits.get());
    }
    return speex_bits_write(m_bits.get(), static_cast<char*>(output), std::max(outputCapacity, 0));
}

int CAudioCodecSpeex::Decode(const void* input, int inputBytes, void* output, int outputCapacity,
                             bool lost)
{
    const std::size_t frameSamples = static_cast<std::size_t>(std::max(m_frameSize, 0));
    const std::uint64_t neededBytes = std::uint64_t{m_framesPerPacket} * frameSamples * 2;
    if (outputCapacity < 0 || std::uint64_t(outputCapacity) < neededBytes)
        return 0;
    // A packet marked lost is not read even if it is there; unlike in the Opus codec, nothing is
    // rebuilt from it.
    const bool conceal = lost || !input || inputBytes <= 0;
    if (!conceal)
        speex_bits_read_from(m_bits.get(), static_cast<const char*>(input), inputBytes);
    auto* samples = static_cast<spx_int16_t*>(output);
    // Without a frame to decode there is no library result: report the
    // end-of-stream value rather than success.
    int result = -1;
    // With 320 samples per frame, frame 1 starts at output sample 320. Unless concealing, the
    // calls advance through the same bits, so frames come out in packet order. The library returns
    // 0 for a decoded frame; the last call's value is kept.
    for (std::uint32_t i = 0; i < m_framesPerPacket; ++i)
        result = speex_decode_int(m_state, conceal ? nullptr : m_bits.get(),
                                  samples + std::size_t{i} * frameSamples);
    return result;
}

int CAudioCodecSpeex::GetActivity()
{
    // An encoder reports 0, since the request below is one for the decoder state.
    if (m_mode != ModeDecoder || !m_state)
        return 0;
    spx_int32_t activity = 0;
    speex_decoder_ctl(m_state, SPEEX_GET_ACTIVITY, &activity);
    return activity;
}

bool CAudioCodecSpeex::IsCompatible(const klhelper::BCommand& initCommand) const
{
    // Must list the values in the struct's order. One differing value makes the answer false; a
    // parameter absent from the command reads as 0 and so matches only where the own value is 0.
    const SpeexDescription own{m_format.bitsPerSample,
                               m_format.channels,
                               m_format.sampleRate,
                               static_cast<std::uint32_t>(m_settings.vbr),
                               static_cast<std::uint32_t>(m_settings.bitrate),
                               static_cast<std::uint32_t>(m_settings.complexity),
                               static_cast<std::uint32_t>(m_settings.quality),
                               static_cast<std::uint32_t>(m_settings.vad),
                               static_cast<std::uint32_t>(m_settings.dtx),
                               m_framesPerPacket};
    return ReadSpeexDescription(initCommand).Values() == own.Values();
}

}  // namespace klmultimedia
