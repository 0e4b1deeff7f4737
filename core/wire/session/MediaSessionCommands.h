#pragma once

#include <cstdint>

// The session commands (class 4) of a session's video and of the recording
// of its media: the video set-up and its reset, the video frames and their
// acknowledgement, and a participant's question whether its video and voice
// may be recorded, with the answer. One home for the numbers: the camera,
// the video widget, the session recorder, the session's media handling and
// their tests use these names. The values are the wire format and must not
// change.
namespace klshared::mediacommand
{
// Parameter 245 of the video commands.
constexpr std::uint32_t kVideoRouting = 5;

// Type 42: the video channel's reset; the camera's stop sends kResetStopped.
namespace reset
{
constexpr std::uint8_t kType = 42;
// One byte: what is reset.
constexpr std::uint8_t kParamFlags = 1;
constexpr std::uint8_t kResetStopped = 2;
// Bool: everything is reset.
constexpr std::uint8_t kParamAll = 2;
}  // namespace reset

// Type 44: one encoded video frame and its sequence number (u32).
namespace videoframe
{
constexpr std::uint8_t kType = 44;
constexpr std::uint8_t kParamFrame = 1;
constexpr std::uint8_t kParamSequence = 2;
}  // namespace videoframe

// Type 45: the receiver's acknowledgement of one video frame, by the frame's
// sequence number (u32); every frame is acknowledged, decoded or not.
namespace videoframeack
{
constexpr std::uint8_t kType = 45;
constexpr std::uint8_t kParamSequence = 1;
}  // namespace videoframeack

// Type 81: the recording's question to a participant (the recording's ID as
// a text and the time the answer may take, u32) and the answer (the same ID
// and one byte, 1 allowed).
namespace recordingpermission
{
constexpr std::uint8_t kType = 81;
constexpr std::uint8_t kParamRecordingId = 0;
constexpr std::uint8_t kParamAnswer = 1;
constexpr std::uint8_t kParamTimeout = 2;
}  // namespace recordingpermission
}  // namespace klshared::mediacommand
