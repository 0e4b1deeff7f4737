#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace klmultimedia
{

class CVideoFrame;

// One media event: its kind, a 32-bit value (a float for the levels and
// indicators, an integer for the camera's state flags and the voice
// sender's activity) and, for the camera's preview, the picture. Kinds not
// listed here are delivered like any other.
struct CallbackDescriptor
{
    enum Kind : std::int32_t
    {
        KindOutputLevel = 6,
        KindInputLevel = 255,            // the noise gate's level indicator
        KindPreviewPicture = 258,        // payload: the camera's captured picture
        KindCameraState = 260,           // the camera's state flags (integer)
        KindRemoteAudioLevel = 261,      // remote audio's level in dB / 90.35
        KindMicrophoneGainTarget = 263,  // the preprocessor's gain-target level
        KindNoiseGateThreshold = 265,    // the noise gate's threshold indicator
    };

    std::int32_t kind = 0;
    float floatValue = 0;
    std::int32_t intValue = 0;
    // Empty except for kind 258.
    std::shared_ptr<CVideoFrame> payload;
};

// Where media events go: the process-wide media manager implements it
// (media/audio/CMediaManager.h; PostCallback delivers later on the main
// thread). Producers hold it by shared pointer so that tests hand them a
// recorder.
class IMediaCallbackPoster
{
public:
    virtual ~IMediaCallbackPoster() = default;
    virtual void PostCallback(const CallbackDescriptor& descriptor) = 0;
};

// A level callable for the speech preprocessor that posts each gain-target
// level as event 263 (integer value) while the poster lives.
std::function<void(std::int32_t)> MakeGainTargetPoster(std::weak_ptr<IMediaCallbackPoster> poster);

}  // namespace klmultimedia
