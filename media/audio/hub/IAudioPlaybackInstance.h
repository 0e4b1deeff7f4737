#pragma once

#include "media/audio/hub/AudioPlaybackRequest.h"

namespace klmultimedia
{

// A source of playback samples: a player fills a request with its samples;
// the audio data hub fills one by asking each of its players and mixing what
// they give. An output queue calls it on its own thread with its queue lock
// held: an implementation answers at once and never waits on a lock.
class IAudioPlaybackInstance
{
public:
    virtual ~IAudioPlaybackInstance() = default;
    virtual void GetAudioData(AudioPlaybackRequest& request) = 0;
    // Drops whatever the instance has buffered.
    virtual void Reset() = 0;
};

}  // namespace klmultimedia
