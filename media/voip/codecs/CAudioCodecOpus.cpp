/*
 * Wraps one libopus encoder or decoder, chosen by the constructor used. Both constructors rely on
 * SetUp, which creates the library object and derives the frame rate that the bit-rate and buffer
 * checks need. The encoder describes itself in an init command, from which the other side builds a
 * decoder and against which IsCompatible compares an existing codec. Process checks the buffer
 * sizes before it calls Encode or Decode; library failures come back as 0 and are counted by
 * ReportFailure.
 */
#include "media/voip/codecs/CAudioCodecOpus.h"

#include <opus.h>

#include <algorithm>
#include <array>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "media/audio/capture/OpusInitData.h"
#include "media/voip/codecs/AudioCodecInitCommand.h"

namespace klmultimedia
{
namespace
{

// The order fixes the indices used on the values read: 0 codec type, 1 frame size, 2 channels, 3
// sample rate, 4 frames per packet. Reordering it silently changes what the decoder constructor
// and IsCompatible take from the array.
constexpr std::array<std::uint8_t, 5> kOpusInitParams = {
    audiocodecinit::kCodecType, audiocodecinit::opus::kFrameSize, audiocodecinit::opus::kChannels,
    audiocodecinit::opus::kSampleRate, audiocodecinit::opus::kFramesPerPacket};
// A failure is logged once, then again after this many more.
constexpr std::uint32_t kOpusFailuresPerLogLine = 200;

// The five parameters, each present with four bytes; nothing otherwise.
bool ReadOpusInitParams(const klhelper::BCommand& command, std::array<std::uint32_t, 5>& values)
{
    for (std::size_t i = 0; i < kOpusInitParams.size(); ++i)
    {
        const auto [length, value] = command.GetParamUInt(kOpusInitParams[i]);
        if (length != 4)
            return false;
        values[i] = value;
    }
    return true;
}

}  // namespace

CAudioCodecOpus::CAudioCodecOpus(const OpusInitData& settings, klhelper::BCommand* initCommand)
{
    // Mode and application must be set before SetUp, which reads both to create the encoder.
    m_mode = ModeEncoder;
    m_application = settings.application == OpusInitData::ApplicationAudio ? OPUS_APPLICATION_AUDIO
                                                                           : OPUS_APPLICATION_VOIP;
    SetUp(static_cast<std::uint32_t>(settings.frameSize),
          static_cast<std::uint32_t>(settings.sampleRate),
          static_cast<std::uint32_t>(settings.channels));
    // Needs the channel count and frame rate from SetUp; called earlier, it would return without
    // storing the rate.
    SetBitrate(settings.bitrate);
    m_framesPerPacket = static_cast<std::uint32_t>(settings.framesPerPacket);
    if (m_encoder && m_application == OPUS_APPLICATION_VOIP)
        opus_encoder_ctl(m_encoder, OPUS_SET_INBAND_FEC(settings.inbandFec ? 1 : 0));

    if (initCommand)
    {
        // Written once SetUp has run and the frames per packet are settled. Bit rate, application
        // and error correction are not part of the command, so changing them leaves IsCompatible's
        // answer the same.
        initCommand->AddParamUInt(audiocodecinit::kCodecType, kCodecTypeOpus);
        initCommand->AddParamUInt(audiocodecinit::opus::kFrameSize, m_frameSize);
        initCommand->AddParamUInt(audiocodecinit::opus::kChannels, m_channels);
        initCommand->AddParamUInt(audiocodecinit::opus::kSampleRate, m_format.sampleRate);
        initCommand->AddParamUInt(audiocodecinit::opus::kFramesPerPacket, m_framesPerPacket);
    }
}

CAudioCodecOpus::CAudioCodecOpus(const klhelper::BCommand& initCommand)
{
    m_mode = ModeDecoder;
    std::array<std::uint32_t, 5> values{};
    // An incomplete command leaves the decoder null and m_valid false: GetActivity reports 0 and
    // Decode fails without calling the library.
    if (!ReadOpusInitParams(initCommand, values))
        return;
    SetUp(values[1], values[3], values[2]);
    m_framesPerPacket = values[4];
}

CAudioCodecOpus::~CAudioCodecOpus()
{
    if (m_encoder)
        opus_encoder_destroy(m_encoder);
    if (m_decoder)
        opus_decoder_destroy(m_decoder);
}

void CAudioCodecOpus::SetUp(std::uint32_t frameSize, std::uint32_t sampleRate,
                            std::uint32_t channels)
{
    m_valid = true;
    m_bitrate = kMinBitratePerChannel;
    m_failures = 0;
    m_frameSize = frameSize;
    m_channels = channels;
    m_format = AudioFormat(sampleRate, 16, channels);

    // libopus takes signed rates and channel counts; values that do not fit
    // are refused by it as any other unsupported value.
    const auto rate = static_cast<opus_int32>(std::min<std::uint32_t>(sampleRate, INT32_MAX));
    const int channelCount = static_cast<int>(std::min<std::uint32_t>(channels, INT32_MAX));
    int error = OPUS_OK;
    if (m_mode == ModeEncoder)
    {
        m_encoder = opus_encoder_create(rate, channelCount, m_application, &error);
        // The early return leaves m_framesPerSecond at 0, which makes SetBitrate stop before it
        // stores a rate.
        if (error != OPUS_OK || !m_encoder)
        {
            m_valid = false;
            return;
        }
        opus_encoder_ctl(m_encoder, OPUS_SET_BITRATE(kMinBitratePerChannel));
    }
    else
    {
        m_decoder = opus_decoder_create(rate, channelCount, &error);
        if (error != OPUS_OK || !m_decoder)
            m_valid = false;
    }

    // Also avoids the division by zero below. A library object made above stays and is freed by
    // the destructor.
    if (frameSize == 0)
    {
        m_valid = false;
        return;
    }
    // Samples per second over all channels divided by samples per frame: 48000 Hz, 2 channels and
    // 1920 samples give 96000 / 1920 = 50 frames per second. The 64-bit product keeps a large rate
    // times channels from wrapping.
    m_framesPerSecond =
        static_cast<std::uint32_t>(std::uint64_t{sampleRate} * channels / frameSize);
}

void CAudioCodecOpus::SetBitrate(std::int32_t bitsPerSecond)
{
    // The limits are scaled by the channel count in 64 bits. With two channels the range is 16000
    // to 260000, so 10000 becomes 16000 with a warning and 300000 becomes 260000 without a
    // message.
    const std::int64_t channels = m_channels;
    std::int64_t bitrate = bitsPerSecond;
    if (bitrate < kMinBitratePerChannel * channels)
    {
        klhelper::Log(klhelper::LogFormat(L"RA: Set opus codec quality to %1% which is not "
                                          L"supported (using %2% per channel)") %
                          bitsPerSecond % kMinBitratePerChannel,
                      klhelper::LogLevelWarning);
        bitrate = kMinBitratePerChannel * channels;
    }
    if (bitrate > kMaxBitratePerChannel * channels)
        bitrate = kMaxBitratePerChannel * channels;
    if (m_framesPerSecond == 0)
        return;
    m_bitrate = static_cast<std::int32_t>(std::min<std::int64_t>(bitrate, INT32_MAX));
    if (m_valid && m_encoder)
        opus_encoder_ctl(m_encoder, OPUS_SET_BITRATE(m_bitrate));
}

int CAudioCodecOpus::Process(const void* input, void* output, int inputBytes, int outputCapacity,
                             bool lost)
{
    if (m_mode == ModeEncoder)
    {
        // Bytes one frame takes at the set rate: 32000 bit/s at 50 frames per second is 640 bits,
        // or 80 bytes. A frame rate of 0 must not reach the division.
        const std::int64_t needed =
            m_framesPerSecond == 0 ? 0 : std::int64_t{m_bitrate} / m_framesPerSecond / 8;
        if (outputCapacity < needed)
        {
            klhelper::Log(klhelper::LogFormat(L"RA: Buffer for encoding data to small (%1%)") %
                              outputCapacity,
                          klhelper::LogLevelError);
            return 0;
        }
        // libopus reads a whole frame whatever it is given: a shorter input
        // would be read past its end.
        if (inputBytes < 0 || std::uint64_t(inputBytes) < std::uint64_t{m_frameSize} * 2)
        {
            klhelper::Log(
                klhelper::LogFormat(L"RA: Too few samples to encode (%1% bytes)") % inputBytes,
                klhelper::LogLevelError);
            return 0;
        }
        return Encode(static_cast<const std::int16_t*>(input), static_cast<std::uint8_t*>(output),
                      outputCapacity);
    }
    if (m_mode == ModeDecoder)
    {
        // Two bytes per 16-bit sample: a frame size of 1920 needs 3840 bytes. Decode itself
        // receives no capacity, so this check is what bounds its writes.
        if (outputCapacity < 0 || std::uint64_t(outputCapacity) < std::uint64_t{m_frameSize} * 2)
        {
            klhelper::Log(klhelper::LogFormat(L"RA: Buffer for decoding data to small (%1%)") %
                              outputCapacity,
                          klhelper::LogLevelError);
            return 0;
        }
        return Decode(static_cast<std::int16_t*>(output), static_cast<const std::uint8_t*>(input),
                      inputBytes, lost);
    }
    klhelper::Log(L"RA: Try to process audio buffer with not initialiced buffer",
                  klhelper::LogLevelError);
    return 0;
}

int CAudioCodecOpus::Encode(const std::int16_t* samples, std::uint8_t* output, int capacity)
{
    int result = 0;
    if (m_encoder && m_channels != 0)
    {
        // The smaller of the two, so that a short output buffer is never
        // overrun.
        const auto limit = static_cast<opus_int32>(
            std::min<std::uint64_t>(std::uint64_t(std::max(capacity, 0)), m_frameSize));
        // libopus counts samples per channel, so 1920 over two channels is passed as 960.
        result = opus_encode(m_encoder, samples, static_cast<int>(m_frameSize / m_channels), output,
                             limit);
    }
    if (result <= 0)
    {
        ReportFailure(true, result);
        return 0;
    }
    return result;
}

int CAudioCodecOpus::Decode(std::int16_t* output, const std::uint8_t* data, int length, bool useFec)
{
    int result = 0;
    if (m_decoder && m_channels != 0)
    {
        const auto perChannel =
            static_cast<int>(std::min<std::uint32_t>(m_frameSize / m_channels, INT32_MAX));
        result = opus_decode(m_decoder, length > 0 ? data : nullptr, length > 0 ? length : 0,
                             output, perChannel, useFec ? 1 : 0);
        // The result counts samples per channel: with 2 channels, 480 decoded of 960 clears the
        // output from index 960 up to 1920.
        if (result > 0 && result < perChannel)
        {
            // A partner's packet shorter than the agreed frame: the rest of
            // the frame is silence, not what the buffer held before.
            std::fill(output + static_cast<std::size_t>(result) * m_channels,
                      output + static_cast<std::size_t>(perChannel) * m_channels, 0);
        }
    }
    if (result <= 0)
    {
        ReportFailure(false, result);
        return 0;
    }
    // The caller learns only that a frame came out, not its length; the padding above makes a
    // short one full size.
    return 1;
}

void CAudioCodecOpus::ReportFailure(bool encoding, int result)
{
    // Tested on the count before this failure: the first is logged with count 1, the next line
    // comes at count 201. A success does not reset the counter.
    const std::uint32_t before = m_failures++;
    if (before % kOpusFailuresPerLogLine != 0)
        return;
    const wchar_t* text =
        encoding ? L"RA: CAudioCodecOpus error (%1%) on encoding buffer, encoder returned %2%"
                 : L"RA: CAudioCodecOpus error (%1%) on decoding buffer, decoder returned %2%";
    klhelper::Log(klhelper::LogFormat(text) % m_failures % result, klhelper::LogLevelError);
}

bool CAudioCodecOpus::IsCompatible(const klhelper::BCommand& initCommand) const
{
    std::array<std::uint32_t, 5> values{};
    if (!ReadOpusInitParams(initCommand, values))
        return false;
    return values[2] == m_channels && values[1] == m_frameSize &&
           values[3] == m_format.sampleRate && values[4] == m_framesPerPacket;
}

bool CAudioCodecOpus::IsVoiceEncoder() const
{
    // Error correction and loss settings apply to the voice application only; the null test keeps
    // the library from being called without an encoder.
    return m_mode == ModeEncoder && m_encoder && m_application == OPUS_APPLICATION_VOIP;
}

int CAudioCodecOpus::GetInbandFec()
{
    if (!IsVoiceEncoder())
        return 0;
    opus_int32 enabled = 0;
    opus_encoder_ctl(m_encoder, OPUS_GET_INBAND_FEC(&enabled));
    return enabled == 1 ? 1 : 0;
}

void CAudioCodecOpus::SetExpectedPacketLoss(int percent)
{
    if (IsVoiceEncoder())
        opus_encoder_ctl(m_encoder, OPUS_SET_PACKET_LOSS_PERC(percent));
}

}  // namespace klmultimedia
