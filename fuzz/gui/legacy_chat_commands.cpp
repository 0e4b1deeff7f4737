// Legacy chat commands (type 31, class 3) as they arrive from the service:
// the first byte chooses the form of the rest. Even: a run of command
// records in wire form, each decoded as the receiving side decodes it, its
// addressed people resolved and its listed people written and read again.
// Odd: the rest is one recipient blob, read, written and read again.
// A malformed recipient vector may only throw the core's exception; a
// decoded command must keep its ID lists in step, and every recipient read
// must survive the round trip unchanged.
#include <cstdint>
#include <memory>

#include "core/errors/CException.h"
#include "fuzz/FuzzSupport.h"
#include "gui/contacts/chat/ChatManagerTypes.h"
#include "gui/contacts/chat/LegacyChatCommand.h"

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
    klfuzz::ForEachCommandRecord(data + 1, size - 1, 16,
                                 [](klhelper::BCommand& command) { DecodeChatCommand(command); });
    return 0;
}
