#pragma once

#include <cstdint>
#include <memory>

#include "media/voip/AudioFormat.h"

namespace klhelper
{
class BCommand;
struct ByteArrayTuple;
}  // namespace klhelper

namespace klmultimedia
{

// The player of one remote-audio stream as the remote-audio receiver drives
// it: packets in by sequence number, playback on and off, and whether a new
// init command of the partner still fits it. The receiver calls it from the
// session's thread and its own; an implementation says what it locks.
class IRemoteAudioPlayer
{
public:
    virtual ~IRemoteAudioPlayer() = default;

    // True starts playback (when the player has to); false stops it.
    virtual void Play(bool play) = 0;
    virtual void OpenDevice(bool open) = 0;
    virtual bool IsDeviceOpen() const = 0;
    // One received packet (shared, not copied) with its sequence number.
    virtual void AddData(const klhelper::ByteArrayTuple& bytes, std::uint32_t sequence) = 0;
    // False when the player can go on for a stream of `format` and the
    // codec configuration of `initCommand`.
    virtual bool NeedsNewPlayer(const AudioDeviceFormat& format,
                                const std::shared_ptr<klhelper::BCommand>& initCommand) = 0;
};

}  // namespace klmultimedia
