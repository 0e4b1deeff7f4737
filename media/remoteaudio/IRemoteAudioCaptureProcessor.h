#pragma once

#include <cstdint>
#include <memory>

namespace klhelper
{
class BCommand;
}

namespace klmultimedia
{

class CEncodedAudioData;

// Captures this computer's sound and encodes it into packets of several
// frames for the remote-audio sender's server thread.
class IRemoteAudioCaptureProcessor
{
public:
    // What ProcessAudio produced.
    enum Result : int
    {
        ResultPacket = 1,   // a full packet, its time stamp set
        ResultPaused = 2,   // the capture is paused
        ResultNothing = 3,  // nothing to send yet
    };

    virtual ~IRemoteAudioCaptureProcessor() = default;

    // A fresh packet replaces `packet`; on ResultPacket it holds `maxFrames`
    // frames and `stamp` the capture time of its first sample (µs).
    virtual int ProcessAudio(std::uint32_t maxFrames, std::shared_ptr<CEncodedAudioData>& packet,
                             std::int64_t& stamp) = 0;
    // Makes the encoder of `bitRate`, which writes its description into
    // `initCommand`; false (nothing changed) when it cannot.
    virtual bool SetQuality(std::uint32_t bitRate,
                            const std::shared_ptr<klhelper::BCommand>& initCommand) = 0;
    // The bit rate of the last successful SetQuality (0 before).
    virtual std::uint32_t GetBitrate() const = 0;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
};

}  // namespace klmultimedia
