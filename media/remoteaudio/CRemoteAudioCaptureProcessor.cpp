/*
 * Turns blocks of captured 16-bit samples into packets of encoded frames. ProcessAudio reads a
 * block, lets the gate change it, buffers it in m_ring, and EncodeBuffered cuts frames from there
 * into m_pending until the packet is full. SetQuality must succeed before Start, because Start
 * builds the ring from the format chosen there, and without a ring ProcessAudio yields nothing.
 * Beside this path, an observer on the voice receiver switches the gate's side-chain.
 */
#include "media/remoteaudio/CRemoteAudioCaptureProcessor.h"

#include <any>
#include <utility>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "media/audio/capture/OpusInitData.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/CEncodedAudioData.h"
#include "media/voip/CSidechainGate.h"
#include "media/voip/codecs/IAudioCodec.h"
#include "media/voip/receiver/VoiceReceiver.h"
#include "media/voip/resampling/ResamplingAudioBuffer.h"
#include "platform/audio/ComputerSoundSource.h"
#include "session/EventType.h"

namespace klmultimedia
{

namespace
{

constexpr std::uint32_t kCaptureRate = 48000;
constexpr std::uint32_t kLowestBitRate = 32000;
constexpr std::uint32_t kHighestBitRate = 125000;
// Up to this bit rate one channel carries the sound, above it two.
constexpr std::uint32_t kMonoUpTo = 80000;
// 2.5 ms at 48000 Hz, per channel.
constexpr std::uint32_t kFrameSamplesPerChannel = 120;
// The gate's block argument: blocks up to 120 × channels × 10 samples, more
// than one block of the source.
constexpr std::uint32_t kGateBlockArgument = 120;

}  // namespace

// Registration and Attach wait until a shared pointer owns the object, since weak_from_this gives
// an empty pointer inside the constructor. Registering first means that a receiver starting just
// before Attach looks for it is still reported.
std::shared_ptr<CRemoteAudioCaptureProcessor> CRemoteAudioCaptureProcessor::Create(
    std::uint32_t framesPerPacket, std::shared_ptr<klplatform::ComputerSoundSource> source,
    VoiceReceiverLookup voiceReceiver)
{
    std::shared_ptr<CRemoteAudioCaptureProcessor> processor(new CRemoteAudioCaptureProcessor(
        framesPerPacket, std::move(source), std::move(voiceReceiver)));
    processor->GetHub()->RegisterEvent(klshared::EVENT_VOICE_RECEIVER_STATUS, processor);
    processor->Attach();
    return processor;
}

CRemoteAudioCaptureProcessor::CRemoteAudioCaptureProcessor(
    std::uint32_t framesPerPacket, std::shared_ptr<klplatform::ComputerSoundSource> source,
    VoiceReceiverLookup voiceReceiver)
    : m_framesPerPacket(framesPerPacket),
      m_source(std::move(source)),
      m_voiceReceiver(std::move(voiceReceiver)),
      m_pending(std::make_shared<CEncodedAudioData>())
{
}

CRemoteAudioCaptureProcessor::~CRemoteAudioCaptureProcessor()
{
    // Takes the raw pointer, as no shared pointer to the processor is left once its destructor
    // runs.
    GetHub()->TryUnregisterEvent(klshared::EVENT_VOICE_RECEIVER_STATUS, this);
    if (m_source)
    {
        m_source->Stop();
    }
}

void CRemoteAudioCaptureProcessor::HandleEvent(klshared::eEventType type,
                                               std::shared_ptr<klshared::CEventProperties>)
{
    if (type == klshared::EVENT_VOICE_RECEIVER_STATUS)
    {
        Attach();
    }
}

// Attaches at most once. The lookup runs without m_mutex, so two callers may both get this far;
// the second check under the lock lets one of them go on. When there is no receiver yet,
// m_attached stays false and the next status event tries again.
void CRemoteAudioCaptureProcessor::Attach()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_attached || !m_voiceReceiver)
        {
            return;
        }
    }
    const std::shared_ptr<VoiceReceiver> receiver = m_voiceReceiver();
    if (!receiver)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_attached)
        {
            return;
        }
        m_attached = true;
    }
    // The observer holds a weak pointer, so it does not keep the processor alive, and data
    // arriving after its end is ignored.
    const std::weak_ptr<CRemoteAudioCaptureProcessor> weak = weak_from_this();
    receiver->RegisterPlaybackDataObserver(
        [weak](const std::shared_ptr<MultimediaPipeline::Data>& data)
        {
            if (const auto self = weak.lock())
            {
                self->HandleControlData(data);
            }
        });
}

void CRemoteAudioCaptureProcessor::HandleControlData(
    const std::shared_ptr<MultimediaPipeline::Data>& data)
{
    if (!data || data->GetKind() != MultimediaPipeline::DataKindSenderStatus)
    {
        return;
    }
    const auto* status =
        dynamic_cast<const MultimediaPipeline::ControlDataSenderStatus*>(data.get());
    if (!status)
    {
        return;
    }
    // The status travels as one byte.
    const bool active = static_cast<std::uint8_t>(status->GetStatus()) != 0;
    // Only the low byte has counted: a status of 256 gives false, 257 gives true. The state is
    // kept even when there is no gate yet, and SetQuality passes it to the gate it makes.
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_sidechain = active;
    if (m_gate)
    {
        m_gate->SetSidechain(active);
    }
}

// The new encoder is made before any member changes, so a refused bit rate or a failed encoder
// leaves the former settings in force.
bool CRemoteAudioCaptureProcessor::SetQuality(
    std::uint32_t bitRate, const std::shared_ptr<klhelper::BCommand>& initCommand)
{
    if (bitRate < kLowestBitRate || bitRate > kHighestBitRate)
    {
        return false;
    }
    // 80000 bit/s gives one channel and frames of 120 samples, 80001 gives two channels and frames
    // of 240.
    const std::uint32_t channels = bitRate <= kMonoUpTo ? 1 : 2;
    OpusInitData settings;
    settings.frameSize = static_cast<std::int32_t>(kFrameSamplesPerChannel * channels);
    settings.sampleRate = static_cast<std::int32_t>(kCaptureRate);
    settings.channels = static_cast<std::int32_t>(channels);
    settings.bitrate = static_cast<std::int32_t>(bitRate);
    settings.framesPerPacket = static_cast<std::int32_t>(m_framesPerPacket);
    settings.application = OpusInitData::ApplicationAudio;
    settings.inbandFec = false;
    std::shared_ptr<IAudioCodec> encoder;
    std::shared_ptr<klhelper::BCommand> command = initCommand;
    IAudioCodec::Create(encoder, command, IAudioCodec::kCodecTypeOpus, std::any(settings));
    if (!encoder || encoder->GetActivity() == 0)
    {
        klhelper::Log(L"RA: the Opus encoder could not be made", klhelper::LogLevelError);
        return false;
    }
    const AudioFormat format(kCaptureRate, 16, channels);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_encoder = std::move(encoder);
        m_format = format;
        m_frameSize = kFrameSamplesPerChannel * channels;
        m_bitRate = bitRate;
        // Room for an encoded frame as large as its raw samples: 240 samples give 480 bytes.
        m_encoded.assign(static_cast<std::size_t>(m_frameSize) * 2, 0);
        m_frame.assign(m_frameSize, 0);
        // Buffered samples have the old channel layout, so they are dropped together with the
        // unfinished packet. ProcessAudio returns ResultNothing until Start makes a new ring.
        m_ring.reset();
        m_pending = std::make_shared<CEncodedAudioData>();
        m_pendingFrames = 0;
        m_ready = true;
    }
    // m_mutex is already released here. ProcessAudio takes m_gateMutex while it holds m_mutex, so
    // code that needs both must keep that order or risk a deadlock.
    std::lock_guard<std::mutex> lock(m_gateMutex);
    m_gate = CSidechainGate::Create(format, kGateBlockArgument);
    m_gate->SetSidechain(m_sidechain);
    return true;
}

std::uint32_t CRemoteAudioCaptureProcessor::GetBitrate() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bitRate;
}

bool CRemoteAudioCaptureProcessor::Start()
{
    std::uint32_t channels = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_ready || !m_source)
        {
            return false;
        }
        channels = m_format.channels;
        // The ring has to exist before the source runs, because ProcessAudio gives up without one.
        m_ring = std::make_unique<ResamplingAudioBuffer>(channels, kCaptureRate);
        m_pending = std::make_shared<CEncodedAudioData>();
        m_pendingFrames = 0;
    }
    return m_source->Start(channels);
}

// The source is stopped before the lock is taken, which ends a Read in progress. Its reader then
// finds the ring gone and returns. Frames encoded but not yet handed over are discarded.
void CRemoteAudioCaptureProcessor::Stop()
{
    if (m_source)
    {
        m_source->Stop();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ring.reset();
    m_pending = std::make_shared<CEncodedAudioData>();
    m_pendingFrames = 0;
}

void CRemoteAudioCaptureProcessor::EncodeBuffered(std::uint32_t maxFrames)
{
    const std::uint32_t channels = m_format.channels;
    while (m_ring->GetAvailable() >= m_frameSize && m_pendingFrames < maxFrames)
    {
        // Start time of the oldest buffered sample, counted back from the end of the buffer. With
        // 960 samples in two channels, 480 per channel, it lies 10000 microseconds before
        // m_bufferEnd. It must be taken before Read lowers the available count.
        const std::int64_t frameStart =
            m_bufferEnd -
            static_cast<std::int64_t>(m_ring->GetAvailable() / channels) * 1000000 / kCaptureRate;
        m_ring->Read(m_frame.data(), m_frameSize);
        const int length =
            m_encoder->Process(m_frame.data(), m_encoded.data(), static_cast<int>(m_frameSize * 2),
                               static_cast<int>(m_encoded.size()), false);
        if (length <= 0)
        {
            klhelper::Log(L"RA: a frame could not be encoded", klhelper::LogLevelError);
            // The samples have already left the ring, so the loop still advances; the packet is
            // filled with later frames instead.
            continue;
        }
        // A packet bears the time of its first successfully encoded frame.
        if (m_pendingFrames == 0)
        {
            m_pendingStamp = frameStart;
        }
        m_pending->AddFrame(m_encoded.data(), static_cast<std::size_t>(length));
        ++m_pendingFrames;
    }
}

int CRemoteAudioCaptureProcessor::ProcessAudio(std::uint32_t maxFrames,
                                               std::shared_ptr<CEncodedAudioData>& packet,
                                               std::int64_t& stamp)
{
    // The caller gets an empty packet, not null, with every other result; stamp is written only
    // with ResultPacket.
    packet = std::make_shared<CEncodedAudioData>();
    if (maxFrames == 0 || !m_source)
    {
        return ResultNothing;
    }
    klplatform::ComputerSoundSource::Block block;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        if (!m_ready || !m_ring)
        {
            return ResultNothing;
        }
        // Tested before IsRunning, so a packet filled by the last block is still delivered when
        // the source has ended by itself.
        if (m_pendingFrames >= maxFrames)
        {
            packet = std::exchange(m_pending, std::make_shared<CEncodedAudioData>());
            m_pendingFrames = 0;
            stamp = m_pendingStamp;
            return ResultPacket;
        }
        if (!m_source->IsRunning())
        {
            return ResultNothing;
        }
        // Read may wait for sound. Releasing the lock lets Stop and SetQuality work meanwhile, and
        // either may remove the ring, hence the new check afterwards.
        lock.unlock();
        const auto read = m_source->Read(block);
        lock.lock();
        if (!m_ring)
        {
            return ResultNothing;  // stopped meanwhile
        }
        if (read == klplatform::ComputerSoundSource::ReadResult::Paused)
        {
            // What was captured before the pause is stale once it ends.
            m_ring = std::make_unique<ResamplingAudioBuffer>(m_format.channels, kCaptureRate);
            m_pending = std::make_shared<CEncodedAudioData>();
            m_pendingFrames = 0;
            return ResultPaused;
        }
        // A block must hold whole sample groups, or the channels would change places in everything
        // buffered after it. The divisor is 1 or 2 here, since a ring exists only after SetQuality
        // has set the format.
        if (read != klplatform::ComputerSoundSource::ReadResult::Audio ||
            block.samples.size() % m_format.channels != 0)
        {
            return ResultNothing;
        }
        const auto count = static_cast<std::uint32_t>(block.samples.size());
        {
            // The gate works on the block in place before it is buffered, so the encoder receives
            // the ducked sound.
            std::lock_guard<std::mutex> gateLock(m_gateMutex);
            if (m_gate)
            {
                m_gate->Process(block.samples.data(), count);
            }
        }
        // The block's stamp is taken as its start: 960 samples in two channels move the end 10000
        // microseconds past it. EncodeBuffered relies on this value, so it is set first.
        m_bufferEnd = block.timestampMicroseconds +
                      static_cast<std::int64_t>(count / m_format.channels) * 1000000 / kCaptureRate;
        m_ring->WriteTimed(block.samples.data(), count, m_bufferEnd / 1000);
        EncodeBuffered(maxFrames);
    }
}

}  // namespace klmultimedia
