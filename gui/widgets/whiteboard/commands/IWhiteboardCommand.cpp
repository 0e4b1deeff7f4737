#include "gui/widgets/whiteboard/commands/IWhiteboardCommand.h"

namespace klgui
{

std::shared_ptr<klhelper::BCommand> whiteboard_command::NewCommand(
    const klhelper::ParticipantIdentifier& target)
{
    auto command = std::make_shared<klhelper::BCommand>(kCommandType, target);
    command->AddParamUInt(kParamVersion, kFormatVersion);
    return command;
}

IWhiteboardCommand::IWhiteboardCommand(const klhelper::BCommand* command)
{
    if (command == nullptr)
    {
        m_valid = false;
        return;
    }
    m_originator = command->GetParticipantIdentifier();
    const auto version = command->GetParamUInt(whiteboard_command::kParamVersion);
    m_valid = version.first == 4 && version.second == whiteboard_command::kFormatVersion;
}

}  // namespace klgui
