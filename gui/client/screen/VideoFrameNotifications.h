#pragma once

#include "gui/widgets/video/frame/KLVideoFrame.h"

// The notifications of played-back video that the remote desktop panel posts
// on the default notification centre for the player's view. The object of a
// notification is kept under kVideoFrameObjectKey of its user info.
namespace klgui
{

inline constexpr const char* kVideoFrameObjectKey = "object";

// Object: KLVideoFrame (the picture's planes are the decoder's: valid only
// while the notification is delivered). User info: kVideoFrameIdentifierKey holds the
// participant (klhelper::ParticipantIdentifier), kVideoFrameIsPresenterKey
// whether the participant presents (bool).
inline constexpr const char* kVideoFrameNewFrameNotification = "KLVideoFrameNewFrameNotification";
inline constexpr const char* kVideoFrameIdentifierKey = "KLVideoFrameIdentifier";
inline constexpr const char* kVideoFrameIsPresenterKey = "KLVideoFrameIsPresenter";
// Object: the participant (klhelper::ParticipantIdentifier) whose video ended.
inline constexpr const char* kVideoFrameVideoTerminatedNotification =
    "KLVideoFrameVideoTerminatedNotification";

}  // namespace klgui
