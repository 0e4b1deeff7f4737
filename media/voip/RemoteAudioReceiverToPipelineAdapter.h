#pragma once

#include <cstdint>
#include <memory>

#include "media/remoteaudio/IRemoteAudioPlayer.h"
#include "media/voip/AudioFormat.h"

namespace klmultimedia
{

class RemoteAudioPipeline;

// Lets the remote-audio receiver feed a remote-audio pipeline as its player:
// each packet enters the pipeline as an encoded frame under its sequence
// number, stopping playback sends a mute unit and the end of the adapter an
// end-of-stream unit, both at the last sequence number. The device is the
// pipeline's owner's business: it always counts as open.
//
// One thread at a time, as the receiver calls it (under its own lock).
class RemoteAudioReceiverToPipelineAdapter : public IRemoteAudioPlayer
{
public:
    // Takes over `pipeline` (initialised); `format` is the stream's.
    RemoteAudioReceiverToPipelineAdapter(std::unique_ptr<RemoteAudioPipeline> pipeline,
                                         const AudioDeviceFormat& format);
    ~RemoteAudioReceiverToPipelineAdapter() override;
    RemoteAudioReceiverToPipelineAdapter(const RemoteAudioReceiverToPipelineAdapter&) = delete;
    RemoteAudioReceiverToPipelineAdapter& operator=(const RemoteAudioReceiverToPipelineAdapter&) =
        delete;

    // False mutes the stream at the last sequence number; true does nothing
    // (the pipeline plays what arrives).
    void Play(bool play) override;
    void OpenDevice(bool /*open*/) override {}
    bool IsDeviceOpen() const override { return true; }
    // The frame shares the bytes and is stamped with the current time.
    void AddData(const klhelper::ByteArrayTuple& bytes, std::uint32_t sequence) override;
    bool NeedsNewPlayer(const AudioDeviceFormat& format,
                        const std::shared_ptr<klhelper::BCommand>& initCommand) override;

private:
    std::unique_ptr<RemoteAudioPipeline> m_input;
    std::uint32_t m_lastSequence = 0;
    AudioDeviceFormat m_format;
};

}  // namespace klmultimedia
