#pragma once

#include "media/audio/hub/AudioPlaybackRequest.h"
#include "media/voip/AudioFormat.h"

namespace klmultimedia
{

// Sees every mixed request of a hub after the mix, on the output queue's
// thread (the hub's listener lock held): it reads the samples and must not
// call back into the hub or the driver.
class IAudioPlaybackListener
{
public:
    virtual ~IAudioPlaybackListener() = default;
    virtual void OnPlaybackData(const AudioPlaybackRequest& request,
                                const AudioDeviceFormat& format) = 0;
};

}  // namespace klmultimedia
