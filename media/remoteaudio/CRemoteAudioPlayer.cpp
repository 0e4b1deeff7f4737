/*
 * Plays received packets of encoded audio through an audio driver. AddData puts packets into a
 * Speex jitter buffer; GetAudioData serves the driver's requests from m_ring and calls Decode when
 * the ring holds too little. Decode takes one span at a time from the jitter buffer and writes
 * decoded, concealed or silent samples to the ring. m_mutex guards the jitter buffer, which both
 * sides use, while the ring and the decoder belong to the playback side. A constructor that fails
 * leaves a player that ignores packets and requests.
 */
#include "media/remoteaudio/CRemoteAudioPlayer.h"

#include <speex/speex_jitter.h>

#include <algorithm>
#include <utility>

#include "core/bytes/ByteArrayTuple.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "media/audio/devices/AudioDeviceIdentifier.h"
#include "media/audio/hub/CAudioDriver.h"
#include "media/voip/CEncodedAudioData.h"
#include "media/voip/codecs/IAudioCodec.h"
#include "media/voip/resampling/ResamplingAudioBuffer.h"

namespace klmultimedia
{

namespace
{

// The device group of received remote audio: a hub of its own, apart from
// the meeting voice.
constexpr std::int32_t kRemoteAudioDeviceGroup = 2;
// The rates and channel counts a remote-audio stream may have: the ring of
// decoded samples is sized from them, so a partner's values are checked
// before anything is allocated.
constexpr std::uint32_t kRemoteAudioMaxRate = 48000;
constexpr std::uint32_t kRemoteAudioMaxChannels = 2;

// The buffers are sized from the stream's format but filled by the decoder, so both must agree on
// rate and channels.
bool IsPlayableStream(const AudioDeviceFormat& format, const IAudioCodec& decoder)
{
    const AudioFormat codecFormat = decoder.GetFormat();
    return format.sampleRate != 0 && format.sampleRate <= kRemoteAudioMaxRate &&
           format.channels != 0 && format.channels <= kRemoteAudioMaxChannels &&
           codecFormat.sampleRate == format.sampleRate && codecFormat.channels == format.channels;
}

}  // namespace

// At 48000 Hz with two channels, m_bufferBytes is 16 * 2 / 8 * 48000 / 50 = 3840. Each early
// return leaves m_initialised unset and no decoder, which NeedsNewPlayer reports as a player to
// replace.
CRemoteAudioPlayer::CRemoteAudioPlayer(const AudioDeviceFormat& format,
                                       const std::shared_ptr<klhelper::BCommand>& initCommand,
                                       DriverSource driverSource)
    : m_driverSource(driverSource ? std::move(driverSource)
                                  : DriverSource(&CAudioDriver::GetInstance)),
      m_format(format.sampleRate, 16, format.channels, kRemoteAudioDeviceGroup)
{
    // 20 ms of the stream's samples per output buffer.
    m_bufferBytes = static_cast<std::uint32_t>(std::uint64_t{16} * m_format.channels / 8 *
                                               m_format.sampleRate / 50);
    if (initCommand)
    {
        IAudioCodec::CreateDecoder(m_decoder, initCommand);
    }
    if (!m_decoder)
    {
        klhelper::Log(L"RA: Init codec failed", klhelper::LogLevelError);
        return;
    }
    // A frame's size counts the samples of both channels in stereo, so it must divide evenly by
    // the channel count.
    const int frameSize = m_decoder->GetFrameSize();
    const int framesPerPacket = m_decoder->GetFramesPerPacket();
    if (!IsPlayableStream(m_format, *m_decoder) || frameSize <= 0 || framesPerPacket <= 0 ||
        static_cast<std::uint32_t>(frameSize) % m_format.channels != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"RA: Init codec failed: stream of %1% Hz, %2% "
                                          L"channels, frames of %3% samples cannot be played") %
                          m_format.sampleRate % m_format.channels % frameSize,
                      klhelper::LogLevelError);
        m_decoder.reset();
        return;
    }
    m_ring = std::make_unique<ResamplingAudioBuffer>(m_format.channels, m_format.sampleRate);
    // Multiplied in 64 bits, so a huge product cannot wrap to a small one and pass the capacity
    // check.
    const std::uint64_t packetSamples = std::uint64_t(static_cast<std::uint32_t>(frameSize)) *
                                        static_cast<std::uint32_t>(framesPerPacket);
    if (packetSamples > m_ring->GetCapacity())
    {
        klhelper::Log(klhelper::LogFormat(L"RA: Init codec failed: packets of %1% samples are "
                                          L"longer than the %2% the player buffers") %
                          packetSamples % m_ring->GetCapacity(),
                      klhelper::LogLevelError);
        m_decoder.reset();
        m_ring.reset();
        return;
    }
    m_frameSize = static_cast<std::uint32_t>(frameSize);
    m_framesPerPacket = static_cast<std::uint32_t>(framesPerPacket);
    m_packetSamples = static_cast<std::uint32_t>(packetSamples);

    // The jitter buffer counts time in samples, with one packet as its step.
    m_jitter = jitter_buffer_init(static_cast<int>(m_packetSamples));
    // Keeps at least one packet of extra buffering as a margin against late arrivals.
    spx_int32_t margin = static_cast<spx_int32_t>(m_packetSamples);
    jitter_buffer_ctl(m_jitter, JITTER_BUFFER_SET_MARGIN, &margin);
    // In percent: the buffer adapts its delay to keep late packets to about one in a hundred.
    spx_int32_t lateRate = 1;
    jitter_buffer_ctl(m_jitter, JITTER_BUFFER_SET_MAX_LATE_RATE, &lateRate);
    m_decodeBuffer.assign(m_packetSamples, 0);
    // The largest container of a packet: its count, each frame's length and
    // at most two bytes of code per sample.
    m_packetBufferBytes = m_framesPerPacket * 4 + m_packetSamples * 2 + 4;
    // With 8 frames of 240 samples this is 8 * 4 + 1920 * 2 + 4 = 3876 bytes. AddData refuses
    // larger packets, so whatever the jitter buffer returns fits here.
    m_packetBuffer.assign(m_packetBufferBytes, 0);
    OpenDevice(true);
    // Set last, since it opens AddData and GetAudioData to the members built above. It does not
    // depend on the device: if that failed to open, Play(true) tries again.
    m_initialised = true;
}

// The source leaves the driver before the jitter buffer is destroyed, because playback requests
// and the Reset in Play(false) still use it.
CRemoteAudioPlayer::~CRemoteAudioPlayer()
{
    if (m_deviceOpen)
    {
        Play(false);
    }
    if (m_driver)
    {
        m_driver->RemoveSource(this);
    }
    if (m_jitter)
    {
        jitter_buffer_destroy(m_jitter);
    }
}

void CRemoteAudioPlayer::AddData(const klhelper::ByteArrayTuple& bytes, std::uint32_t sequence)
{
    if (!m_initialised || !bytes.Data() || bytes.Length() == 0)
    {
        return;
    }
    if (bytes.Length() > m_packetBufferBytes)
    {
        // Reported once per player, so a stream of such packets does not flood the log.
        if (!m_oversizeLogged)
        {
            m_oversizeLogged = true;
            klhelper::Log(klhelper::LogFormat(L"RA: Packet of %1% bytes refused, packets of this "
                                              L"stream hold at most %2%") %
                              bytes.Length() % m_packetBufferBytes,
                          klhelper::LogLevelWarning);
        }
        return;
    }
    ::JitterBufferPacket packet{};
    packet.data = reinterpret_cast<char*>(bytes.Data());
    packet.len = bytes.Length();
    // Wraps with the sequence number, as the jitter buffer's stamps may.
    packet.timestamp = sequence * m_packetSamples;
    packet.span = m_packetSamples;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without a destroy callback Speex copies the bytes, so they need not outlive this call. With
    // packets of 1920 samples, sequence number 3 is stamped 5760.
    jitter_buffer_put(m_jitter, &packet);
}

void CRemoteAudioPlayer::GetAudioData(AudioPlaybackRequest& request)
{
    if (!m_initialised)
    {
        klhelper::Log(L"RA: FetchFrame while client not initialized", klhelper::LogLevelWarning);
        return;
    }
    if (request.reset)
    {
        Reset();
    }
    // Bytes to 16-bit samples, counted over all channels: one block of 3840 bytes needs 1920.
    const std::uint32_t needed =
        static_cast<std::uint32_t>(std::uint64_t{request.byteSize} * request.blockCount / 2);
    auto* samples = static_cast<std::int16_t*>(request.samples);
    if (m_ring->GetAvailable() < needed)
    {
        Decode(needed - m_ring->GetAvailable());
    }
    // A request is filled completely or not at all. If Decode stopped early, the few samples in
    // the ring stay there for the next request and this one is silent.
    if (m_ring->GetAvailable() < needed)
    {
        std::fill(samples, samples + needed, std::int16_t{0});
        return;
    }
    m_ring->Read(samples, needed);
}

// Works in whole spans, so it may produce more than asked: 960 missing samples with packets of
// 1920 leave 960 in the ring for the next request.
void CRemoteAudioPlayer::Decode(std::uint32_t samples)
{
    std::uint32_t produced = 0;
    while (produced < samples)
    {
        ::JitterBufferPacket packet{};
        packet.data = m_packetBuffer.data();
        // Set anew on each pass, because the field is the room available on the way in and the
        // packet's length on the way out.
        packet.len = m_packetBufferBytes;
        spx_int32_t offset = 0;
        int result = 0;
        {
            // The lock covers just the jitter buffer calls, so AddData need not wait for the
            // codec. The tick must follow each get to move the buffer's clock on.
            std::lock_guard<std::mutex> lock(m_mutex);
            result = jitter_buffer_get(m_jitter, &packet, static_cast<spx_int32_t>(m_packetSamples),
                                       &offset);
            jitter_buffer_tick(m_jitter);
        }
        if (result != JITTER_BUFFER_OK && result != JITTER_BUFFER_MISSING &&
            result != JITTER_BUFFER_INSERTION)
        {
            klhelper::Log(klhelper::LogFormat(L"RA: Jitter Buffer returned %1%") % result,
                          klhelper::LogLevelError);
            return;
        }
        const std::uint32_t span = packet.span;
        // A span of zero would keep the loop from advancing, and a broken packet length would not
        // fit the fillers, so the jitter buffer starts afresh. Reset takes m_mutex itself, which
        // is why it is called after the lock has ended.
        if (span == 0 || span % m_packetSamples != 0)
        {
            Reset();
            return;
        }
        switch (NextFiller(result))
        {
            case Filler::Decode:
                DecodePacket(span, packet.len);
                break;
            case Filler::Conceal:
                Conceal(span);
                break;
            case Filler::Silence:
                AppendSilence(span);
                break;
        }
        produced += span;
    }
}

// Picks the filler and keeps the two gap counts. An insertion clears the missing count, but only a
// decoded packet clears the insertion count. OK, missing, missing, insertion, missing, insertion
// therefore give Decode, Conceal, Silence, Conceal, Conceal, Silence.
CRemoteAudioPlayer::Filler CRemoteAudioPlayer::NextFiller(int jitterResult)
{
    switch (jitterResult)
    {
        case JITTER_BUFFER_OK:
            m_missingCount = 0;
            m_insertionCount = 0;
            return Filler::Decode;
        case JITTER_BUFFER_MISSING:
            // The codec rebuilds one lost packet well; a longer gap would
            // only repeat its guess, so it stays silent.
            return m_missingCount++ == 0 ? Filler::Conceal : Filler::Silence;
        case JITTER_BUFFER_INSERTION:
            m_missingCount = 0;
            return m_insertionCount++ == 0 ? Filler::Conceal : Filler::Silence;
        default:
            return Filler::Silence;
    }
}

void CRemoteAudioPlayer::DecodePacket(std::uint32_t span, std::uint32_t length)
{
    CEncodedAudioData container;
    container.Attach(reinterpret_cast<const std::uint8_t*>(m_packetBuffer.data()), length);
    // Cleared first, so frames the container lacks play as silence: with 6 of 8 frames present,
    // the last quarter is silent. The ring still receives a full packet and the timing holds.
    std::fill(m_decodeBuffer.begin(), m_decodeBuffer.end(), std::int16_t{0});
    std::uint32_t frame = 0;
    for (; frame < m_framesPerPacket; ++frame)
    {
        std::size_t frameLength = 0;
        const std::uint8_t* bytes = container.NextFrame(frameLength);
        if (!bytes)
        {
            break;
        }
        std::int16_t* target = m_decodeBuffer.data() + std::size_t{frame} * m_frameSize;
        if (m_decoder->Process(bytes, target, static_cast<int>(frameLength),
                               static_cast<int>(m_frameSize * 2), false) <= 0)
        {
            // Removes anything a failed decode may have left in this frame; the following frames
            // keep their places.
            std::fill(target, target + m_frameSize, std::int16_t{0});
        }
    }
    // Frames can be left over only if the loop ran to its end rather than stopping at a missing
    // one.
    if (frame == m_framesPerPacket && container.GetRemainingFrames() > 0 && !m_surplusLogged)
    {
        m_surplusLogged = true;
        klhelper::Log(klhelper::LogFormat(L"RA: Packet holds %1% frames more than the %2% of its "
                                          L"decoded length; they are not played") %
                          container.GetRemainingFrames() % m_framesPerPacket,
                      klhelper::LogLevelWarning);
    }
    m_ring->Write(m_decodeBuffer.data(), m_packetSamples);
    // A span of several packets (the jitter buffer's own choice) is padded
    // with silence.
    if (span > m_packetSamples)
    {
        AppendSilence(span - m_packetSamples);
    }
}

// Calls the decoder without input, once per frame, to let it continue the sound from its own
// state. A span of 1920 samples with frames of 240 takes 8 calls. The start of m_decodeBuffer
// serves as scratch space.
void CRemoteAudioPlayer::Conceal(std::uint32_t span)
{
    for (std::uint32_t covered = 0; covered < span; covered += m_frameSize)
    {
        std::int16_t* target = m_decodeBuffer.data();
        if (m_decoder->Process(nullptr, target, 0, static_cast<int>(m_frameSize * 2), false) <= 0)
        {
            std::fill(target, target + m_frameSize, std::int16_t{0});
        }
        m_ring->Write(target, std::min(m_frameSize, span - covered));
    }
}

// Writes in pieces of at most one packet, since the zeroed buffer is no longer than that.
void CRemoteAudioPlayer::AppendSilence(std::uint32_t span)
{
    std::fill(m_decodeBuffer.begin(), m_decodeBuffer.end(), std::int16_t{0});
    for (std::uint32_t covered = 0; covered < span; covered += m_packetSamples)
    {
        m_ring->Write(m_decodeBuffer.data(), std::min(m_packetSamples, span - covered));
    }
}

// Empties the jitter buffer only; samples already decoded stay in the ring and are played first.
// The mutex is not recursive, so a caller must not hold it.
void CRemoteAudioPlayer::Reset()
{
    if (!m_jitter)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    jitter_buffer_reset(m_jitter);
}

// Stopping leaves the device open, so a later start need not add the source again. The jitter
// buffer is emptied after the source has stopped, so old packets do not play on the next start.
void CRemoteAudioPlayer::Play(bool play)
{
    if (play)
    {
        if (!m_deviceOpen)
        {
            OpenDevice(true);
        }
        if (m_driver && m_deviceOpen)
        {
            m_driver->StartSource(this);
        }
        return;
    }
    if (m_driver)
    {
        m_driver->StopSource(this);
        Reset();
    }
}

void CRemoteAudioPlayer::OpenDevice(bool open)
{
    if (!open || !m_decoder || m_deviceOpen)
    {
        return;
    }
    if (!m_driver)
    {
        m_driver = m_driverSource();
    }
    // Stays false when there is no driver or it refuses the source, so a later Play(true) repeats
    // the attempt with the driver already found.
    m_deviceOpen = m_driver && m_driver->AddSource(this, m_format, m_bufferBytes,
                                                   AudioDeviceIdentifier::UnknownDevice());
}

bool CRemoteAudioPlayer::NeedsNewPlayer(const AudioDeviceFormat& format,
                                        const std::shared_ptr<klhelper::BCommand>& initCommand)
{
    // Built with the constructor's sample width and device group, so the comparison turns on rate
    // and channels. A player is kept only if its decoder also accepts the new command; without a
    // decoder or a command the answer is true.
    const AudioDeviceFormat wanted(format.sampleRate, 16, format.channels, kRemoteAudioDeviceGroup);
    return !(m_decoder && initCommand && wanted == m_format &&
             m_decoder->IsCompatible(*initCommand));
}

}  // namespace klmultimedia
