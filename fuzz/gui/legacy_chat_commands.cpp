// Legacy chat commands (type 31, class 3) as they arrive from the service:
// the first byte chooses the form of the rest. Even: a run of command
// records in wire form, each decoded as the receiving side decodes it, its
// addressed people resolved and its listed people written and read again,
// and then processed by the receiver into a chat book of its own (which
// may throw nothing).
// Odd: the rest is one recipient blob, read, written and read again.
// A malformed recipient vector may only throw the core's exception; a
// decoded command must keep its ID lists in step, and every recipient read
// must survive the round trip unchanged.
#include <cstdint>
#include <memory>

#include "core/errors/CException.h"
#include "fuzz/FuzzSupport.h"
#include "gui/contacts/chat/ChatEvents.h"
#include "gui/contacts/chat/ChatManager.h"
#include "gui/contacts/chat/ChatManagerTypes.h"
#include "gui/contacts/chat/LegacyChatCommand.h"
#include "gui/contacts/chat/ReceiveLegacyChatCommands.h"

namespace
{

using klfuzz::Require;
using klguibackend::ChatLogic::ChatManagerTypes::ChatRecipient;

void RequireSameRecipient(const ChatRecipient& first, const ChatRecipient& second)
{
    Require(first == second && first.extraId == second.extraId && first.name == second.name &&
            first.secondName == second.secondName && first.optionalValue == second.optionalValue);
}

void RequireRoundTrip(const ChatRecipient& read)
{
    const ChatRecipient again = klguibackend::ChatLogic::DeserializeChatRecipient(
        klguibackend::ChatLogic::SerializeChatRecipient(read));
    RequireSameRecipient(read, again);
}

void DecodeChatCommand(const klhelper::BCommand& command)
{
    using klguibackend::ChatLogic::LegacyChatCommandData;
    LegacyChatCommandData data;
    try
    {
        if (!LegacyChatCommandData::TryDeserializeLegacyChatCommand(command, data))
        {
            return;
        }
    }
    catch (const klhelper::CException&)
    {
        // A malformed recipient vector: the receiver drops the command.
        return;
    }
    Require(data.GetAccountIdList().size() == data.GetQuorlixIdList().size());
    Require(command.GetParamUInt(13).first == 4 && command.GetParamInt(7).first == 4);
    for (const ChatRecipient& listed : data.GetListedRecipients())
    {
        RequireRoundTrip(listed);
    }
    LegacyChatCommandData::IsKLLegacyUpgradeNotification(data);
    ChatRecipient own;
    const auto recipients = LegacyChatCommandData::GetRecipients(
        data, command.GetParamUInt(3).second,
        std::weak_ptr<klguibackend::ChatLogic::LegacyBuddyListAccessFuncs>(), own);
    Require(recipients.size() <= data.GetAccountIdList().size());
    data.GetSender().GetDisplayName(true);
}

// Reads every payload the receiver hands out, as a chat window would.
void ReadChatEvent(const klguibackend::ChatLogic::ChatEventType& type, const void* payload)
{
    using namespace klguibackend::ChatLogic;
    using namespace klguibackend::ChatLogic::ChatManagerTypes;
    switch (type)
    {
        case ChatEventType::NewGroupChat:
            Require(!static_cast<const sNewChatParam*>(payload)->recipients.empty());
            break;
        case ChatEventType::MessageReceived:
            static_cast<const sChatMessageParam*>(payload)->sender.GetDisplayName(true);
            break;
        case ChatEventType::PartnerJoined:
            static_cast<const sJoinChatParam*>(payload)->participant.GetDisplayName(true);
            break;
        case ChatEventType::PartnerLeft:
            static_cast<const sLeaveChatParam*>(payload)->sender.GetDisplayName(true);
            break;
        case ChatEventType::InvitationReceived:
            for (const ChatRecipient& listed :
                 static_cast<const sInviteParam*>(payload)->listedRecipients)
            {
                RequireRoundTrip(listed);
            }
            break;
        case ChatEventType::ChatIdChanged:
        {
            const auto* change = static_cast<const sChatIDChangeParam*>(payload);
            Require(change->oldChatId != change->newChatId);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size == 0)
    {
        return 0;
    }
    if ((data[0] & 1) != 0)
    {
        RequireRoundTrip(
            klguibackend::ChatLogic::DeserializeChatRecipient(klfuzz::ToTuple(data + 1, size - 1)));
        return 0;
    }
    const auto chats = std::make_shared<klguibackend::ChatLogic::ChatManager>();
    const auto receiver = klguibackend::ChatLogic::ReceiveLegacyChatCommands::Create(
        std::weak_ptr<klguibackend::ChatLogic::LegacyBuddyListAccessFuncs>(), &ReadChatEvent,
        chats);
    klfuzz::ForEachCommandRecord(data + 1, size - 1, 16,
                                 [&receiver](klhelper::BCommand& command)
                                 {
                                     DecodeChatCommand(command);
                                     receiver->ProcessCommand(command);
                                 });
    return 0;
}
