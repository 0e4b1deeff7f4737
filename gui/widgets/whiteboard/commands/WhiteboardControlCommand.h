#pragma once

#include <cstdint>
#include <memory>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"

namespace klgui
{

// The whiteboard widgets' control commands: type-60 commands with the
// common parameters (IWhiteboardCommand.h) and no kind, carrying
//   13  u32, the whiteboard state the receiver is to take (1 on, 2 off)
//   14  1 byte, non-zero: the receiver is to deselect its tool
// A receiver applies them only in a remote-control session; the state
// takes precedence over the deselection.
namespace whiteboard_control
{
constexpr std::int32_t kStateOn = 1;
constexpr std::int32_t kStateOff = 2;
}  // namespace whiteboard_control

// The command telling `target` to take the whiteboard state.
std::shared_ptr<klhelper::BCommand> BuildWhiteboardStateCommand(
    const klhelper::ParticipantIdentifier& target, std::int32_t state);
// The command telling `target` to deselect its tool.
std::shared_ptr<klhelper::BCommand> BuildWhiteboardDeselectToolCommand(
    const klhelper::ParticipantIdentifier& target);

// What a received control command asks for, read without trust.
struct WhiteboardControl
{
    enum class Action
    {
        kNone,         // neither value present: nothing to do
        kTakeState,    // parameter 13 present with four bytes
        kDeselectTool  // otherwise parameter 14 present with a non-zero byte
    };
    Action action = Action::kNone;
    // With kTakeState: the state as sent (any value; the receiver decides).
    std::int32_t state = 0;
};
WhiteboardControl ReadWhiteboardControlCommand(const klhelper::BCommand& command);

}  // namespace klgui
