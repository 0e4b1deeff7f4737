#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "media/remoteaudio/IRemoteAudioCaptureProcessor.h"
#include "media/voip/AudioFormat.h"
#include "session/IEventHandler.h"

namespace MultimediaPipeline
{
class Data;
}

namespace klplatform
{
class ComputerSoundSource;
}

namespace klmultimedia
{

class CEncodedAudioData;
class CSidechainGate;
class IAudioCodec;
class ResamplingAudioBuffer;
class VoiceReceiver;

// The remote-audio capture: reads the computer's sound from its capture
// source (48000 Hz, one channel up to 80000 bit/s, two above), ducks it with
// a side-chain gate while meeting voice plays (the sender status in the
// meeting voice receiver's playback data) and encodes it with Opus in frames
// of 2.5 ms, `framesPerPacket` to a packet.
//
// Threads: ProcessAudio on the sender's server thread; SetQuality, Start
// and Stop from the sender (Stop also from the session's thread while the
// server thread reads: a stopped source wakes it). A mutex guards the
// encoder and the buffers and is not held while the source is read; the
// gate has a mutex of its own, since the voice receiver's playback data
// arrives on the receiver's threads. No callbacks.
class CRemoteAudioCaptureProcessor
    : public IRemoteAudioCaptureProcessor,
      public std::enable_shared_from_this<CRemoteAudioCaptureProcessor>,
      public klshared::IEventHandler
{
public:
    // The meeting voice receiver whose playback data drives the gate; empty
    // when the process has none.
    using VoiceReceiverLookup = std::function<std::shared_ptr<VoiceReceiver>()>;

    // Registers for event 1061 (the voice receiver runs) and attaches to
    // the voice receiver at once when there is one. Without a source the
    // processor produces nothing (ProcessAudio answers ResultNothing).
    static std::shared_ptr<CRemoteAudioCaptureProcessor> Create(
        std::uint32_t framesPerPacket, std::shared_ptr<klplatform::ComputerSoundSource> source,
        VoiceReceiverLookup voiceReceiver = {});
    ~CRemoteAudioCaptureProcessor() override;

    int ProcessAudio(std::uint32_t maxFrames, std::shared_ptr<CEncodedAudioData>& packet,
                     std::int64_t& stamp) override;
    // 32000 to 125000 bit/s.
    bool SetQuality(std::uint32_t bitRate,
                    const std::shared_ptr<klhelper::BCommand>& initCommand) override;
    std::uint32_t GetBitrate() const override;
    // Starts the source with the encoder's channels; false without an
    // encoder or a source, or when the source does not start.
    bool Start() override;
    void Stop() override;

    // An item of the voice receiver's playback data: a sender status sets
    // the gate's side-chain.
    void HandleControlData(const std::shared_ptr<MultimediaPipeline::Data>& data);
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

private:
    CRemoteAudioCaptureProcessor(std::uint32_t framesPerPacket,
                                 std::shared_ptr<klplatform::ComputerSoundSource> source,
                                 VoiceReceiverLookup voiceReceiver);
    void Attach();
    // Encodes what the buffer holds into the packet in progress. Under
    // m_mutex.
    void EncodeBuffered(std::uint32_t maxFrames);

    const std::uint32_t m_framesPerPacket;
    const std::shared_ptr<klplatform::ComputerSoundSource> m_source;
    const VoiceReceiverLookup m_voiceReceiver;

    mutable std::mutex m_mutex;
    std::shared_ptr<IAudioCodec> m_encoder;
    AudioFormat m_format;
    std::uint32_t m_frameSize = 0;  // samples of all channels
    std::uint32_t m_bitRate = 0;
    bool m_ready = false;
    bool m_attached = false;
    std::unique_ptr<ResamplingAudioBuffer> m_ring;
    // Microseconds just after the newest buffered sample.
    std::int64_t m_bufferEnd = 0;
    std::vector<std::int16_t> m_frame;
    std::vector<std::uint8_t> m_encoded;
    // The packet being filled, kept across calls so that no encoded frame
    // is lost when a call ends before the packet is full.
    std::shared_ptr<CEncodedAudioData> m_pending;
    std::uint32_t m_pendingFrames = 0;
    std::int64_t m_pendingStamp = 0;

    std::mutex m_gateMutex;
    std::shared_ptr<CSidechainGate> m_gate;
    bool m_sidechain = false;
};

}  // namespace klmultimedia
