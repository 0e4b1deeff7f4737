/*
 * Translates between chat commands and plain values for the chat widget. Both builders write a
 * kind and a text, but only the form for one participant carries the receiver parameter. The
 * widget's SendCommand runs a built command back through ReadChatCommand and picks the target
 * sessions by that parameter, so reader and builders have to agree on its number and width.
 */
#include "gui/widgets/chat/ChatCommand.h"

#include "core/wire/BCommandValues.h"

namespace klgui
{

ReceivedChatLine ReadChatCommand(const klhelper::BCommand& command)
{
    ReceivedChatLine line;
    line.sender = command.GetParticipantIdentifier();
    const auto kind = command.GetParamUInt(chat_command::kParamKind);
    if (kind.first == 4)
    {
        line.kind = static_cast<int>(kind.second);
    }
    const auto receiver = command.GetParamINT64(chat_command::kParamReceiver);
    if (receiver.first == 8)
    {
        line.receiver = klhelper::ParticipantIdentifier(receiver.second);
    }
    if (command.HasParam(chat_command::kParamText))
    {
        line.text = command.GetParamString(chat_command::kParamText).second;
    }
    return line;
}

klhelper::BCommand BuildChatToEveryone(const std::wstring& text)
{
    klhelper::BCommand command(chat_command::kCommandType, chat_command::kAddressEveryone);
    klhelper::AddParamUInt32(command, chat_command::kParamKind, 1);
    command.AddParam(chat_command::kParamText, text);
    return command;
}

klhelper::BCommand BuildChatToParticipant(const klhelper::ParticipantIdentifier& participant,
                                          int kind, const std::wstring& text)
{
    klhelper::BCommand command(chat_command::kCommandType, participant);
    // Written as eight unsigned bytes, which satisfies the length check of 8 in ReadChatCommand;
    // the signed read there gives the same identifier back.
    klhelper::AddParamUInt64(command, chat_command::kParamReceiver,
                             static_cast<std::uint64_t>(participant.ToInt64()));
    klhelper::AddParamUInt32(command, chat_command::kParamKind, static_cast<std::uint32_t>(kind));
    command.AddParam(chat_command::kParamText, text);
    return command;
}

}  // namespace klgui
