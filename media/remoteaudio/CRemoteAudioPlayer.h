#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "media/audio/hub/IAudioPlaybackInstance.h"
#include "media/remoteaudio/IRemoteAudioPlayer.h"
#include "media/voip/AudioFormat.h"

struct JitterBuffer_;

namespace klmultimedia
{

class CAudioDriver;
class IAudioCodec;
class ResamplingAudioBuffer;

// The classic player of one remote-audio stream: the partner's packets wait
// in a jitter buffer (speex's) and are decoded when the audio driver asks
// for samples; it plays through the process-wide audio driver, which mixes
// it with the other players of its format onto the chosen output device.
//
// A packet is the partner's frame container (media/voip/CEncodedAudioData.h);
// each of its frames is decoded into the next codec frame of the packet's
// span. The partner states the frame count: frames beyond the packet's span
// are not decoded (logged once), and a packet longer than the agreed packet
// can be is refused (logged once) instead of being cut by the jitter buffer.
// The first packet missing in a row is concealed by the codec, every further
// one is played as silence.
//
// Threads: AddData, Play, OpenDevice and NeedsNewPlayer come from the
// receiver (the session's thread and the main thread); GetAudioData and
// Reset come from the driver's output thread. One mutex guards the jitter
// buffer; the decoder and the ring of decoded samples belong to the output
// thread. The destructor stops and removes the player from the driver, after
// which nothing calls it.
class CRemoteAudioPlayer : public IAudioPlaybackInstance, public IRemoteAudioPlayer
{
public:
    using DriverSource = std::function<std::shared_ptr<CAudioDriver>()>;

    // `format`: the stream's rate and channels; `initCommand`: the partner's
    // init command (type 74). Opens the device at once. `driverSource`
    // gives the audio driver (the process-wide one by default).
    CRemoteAudioPlayer(const AudioDeviceFormat& format,
                       const std::shared_ptr<klhelper::BCommand>& initCommand,
                       DriverSource driverSource = DriverSource());
    ~CRemoteAudioPlayer() override;
    CRemoteAudioPlayer(const CRemoteAudioPlayer&) = delete;
    CRemoteAudioPlayer& operator=(const CRemoteAudioPlayer&) = delete;

    void GetAudioData(AudioPlaybackRequest& request) override;
    void Reset() override;

    void AddData(const klhelper::ByteArrayTuple& bytes, std::uint32_t sequence) override;
    void Play(bool play) override;
    void OpenDevice(bool open) override;
    bool IsDeviceOpen() const override { return m_deviceOpen; }
    bool NeedsNewPlayer(const AudioDeviceFormat& format,
                        const std::shared_ptr<klhelper::BCommand>& initCommand) override;

    bool IsInitialised() const { return m_initialised; }
    const AudioDeviceFormat& GetFormat() const { return m_format; }

private:
    enum class Filler
    {
        Decode,
        Conceal,
        Silence
    };

    void Decode(std::uint32_t samples);
    void DecodePacket(std::uint32_t span, std::uint32_t length);
    void Conceal(std::uint32_t span);
    void AppendSilence(std::uint32_t span);
    Filler NextFiller(int jitterResult);

    std::shared_ptr<IAudioCodec> m_decoder;
    std::shared_ptr<CAudioDriver> m_driver;
    DriverSource m_driverSource;
    bool m_deviceOpen = false;
    std::mutex m_mutex;  // guards m_jitter
    std::uint32_t m_packetBufferBytes = 0;
    std::vector<char> m_packetBuffer;
    std::uint32_t m_missingCount = 0;
    std::uint32_t m_insertionCount = 0;
    JitterBuffer_* m_jitter = nullptr;
    std::unique_ptr<ResamplingAudioBuffer> m_ring;
    std::vector<std::int16_t> m_decodeBuffer;
    std::uint32_t m_bufferBytes = 0;
    std::uint32_t m_framesPerPacket = 0;
    std::uint32_t m_frameSize = 0;  // samples of all channels
    // Samples of all channels of one packet: frame size × frames per packet.
    // At most what the ring holds (a quarter of a second), since one decode
    // run appends a whole packet; a partner's init command asking for more
    // leaves the player uninitialised.
    std::uint32_t m_packetSamples = 0;
    bool m_initialised = false;
    AudioDeviceFormat m_format;
    bool m_surplusLogged = false;
    bool m_oversizeLogged = false;
};

}  // namespace klmultimedia
