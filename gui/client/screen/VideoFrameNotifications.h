#pragma once

#include <memory>

namespace klmultimedia
{
class CVideoFrame;
class IVideoCodec;
}  // namespace klmultimedia

// The notifications of played-back video that the remote desktop panel posts
// on the default notification centre for the player's view. The object of a
// notification is kept under kVideoFrameObjectKey of its user info.
namespace klgui
{

// A decoded picture with the codec that decoded it. The picture's planes are
// the decoder's: valid only while the notification is delivered.
struct KLVideoFrame
{
    std::shared_ptr<klmultimedia::CVideoFrame> frame;
    std::shared_ptr<klmultimedia::IVideoCodec> codec;
};

inline constexpr const char* kVideoFrameObjectKey = "object";

// Object: KLVideoFrame. User info: kVideoFrameIdentifierKey holds the
// participant (klhelper::ParticipantIdentifier), kVideoFrameIsPresenterKey
// whether the participant presents (bool).
inline constexpr const char* kVideoFrameNewFrameNotification = "KLVideoFrameNewFrameNotification";
inline constexpr const char* kVideoFrameIdentifierKey = "KLVideoFrameIdentifier";
inline constexpr const char* kVideoFrameIsPresenterKey = "KLVideoFrameIsPresenter";
// Object: the participant (klhelper::ParticipantIdentifier) whose video ended.
inline constexpr const char* kVideoFrameVideoTerminatedNotification =
    "KLVideoFrameVideoTerminatedNotification";

}  // namespace klgui
