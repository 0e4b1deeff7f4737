#include "gui/widgets/whiteboard/commands/WhiteboardControlCommand.h"

#include "core/wire/BCommandValues.h"
#include "gui/widgets/whiteboard/commands/IWhiteboardCommand.h"

namespace klgui
{

std::shared_ptr<klhelper::BCommand> BuildWhiteboardStateCommand(
    const klhelper::ParticipantIdentifier& target, std::int32_t state)
{
    auto command = whiteboard_command::NewCommand(target);
    command->AddParamUInt(whiteboard_command::kParamWhiteboardState,
                          static_cast<std::uint32_t>(state));
    return command;
}

std::shared_ptr<klhelper::BCommand> BuildWhiteboardDeselectToolCommand(
    const klhelper::ParticipantIdentifier& target)
{
    auto command = whiteboard_command::NewCommand(target);
    klhelper::AddParamUInt8(*command, whiteboard_command::kParamDeselectTool, 1);
    return command;
}

WhiteboardControl ReadWhiteboardControlCommand(const klhelper::BCommand& command)
{
    WhiteboardControl control;
    const auto state = command.GetParamInt(whiteboard_command::kParamWhiteboardState);
    if (state.first == 4)
    {
        control.action = WhiteboardControl::Action::kTakeState;
        control.state = state.second;
        return control;
    }
    const auto deselect = command.GetParamBool(whiteboard_command::kParamDeselectTool);
    if (deselect.first == 1 && deselect.second)
    {
        control.action = WhiteboardControl::Action::kDeselectTool;
    }
    return control;
}

}  // namespace klgui
