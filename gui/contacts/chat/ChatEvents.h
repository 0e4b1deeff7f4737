#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "gui/contacts/chat/ChatManagerTypes.h"

namespace klguibackend
{
namespace ChatLogic
{

// What a received chat command did, as its owner hears it; each with the
// payload named beside it. A payload lives only for the call.
enum class ChatEventType : int
{
    NewGroupChat = 0,        // sNewChatParam
    MessageReceived = 1,     // sChatMessageParam
    PartnerJoined = 2,       // sJoinChatParam
    PartnerLeft = 3,         // sLeaveChatParam
    InvitationReceived = 4,  // sInviteParam
    ChatIdChanged = 5        // sChatIDChangeParam
};

namespace ChatManagerTypes
{

struct sNewChatParam
{
    ChatRecipientSet recipients;
    ChatRecipient own;
    std::uint32_t chatId = 0;  // as received, also 0
};

struct sChatMessageParam
{
    ChatRecipient sender;
    std::wstring sendTime;
    std::wstring text;
    std::uint32_t chatId = 0;
    bool messageFlag = false;
};

struct sJoinChatParam
{
    ChatRecipient participant;
    std::uint32_t chatId = 0;
    // True when announced by a join, false when learnt from a full list.
    bool announced = false;
};

struct sLeaveChatParam
{
    ChatRecipient sender;
    std::uint32_t chatId = 0;
};

struct sInviteParam
{
    ChatRecipient sender;
    std::uint32_t chatId = 0;
    std::list<ChatRecipient> listedRecipients;
    std::wstring text;
    std::int32_t inviteTimeout = 0;
};

struct sChatIDChangeParam
{
    std::uint32_t oldChatId = 0;
    std::uint32_t newChatId = 0;
};

}  // namespace ChatManagerTypes
}  // namespace ChatLogic
}  // namespace klguibackend
