#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "gui/contacts/chat/ChatManagerTypes.h"
#include "gui/contacts/chat/LegacyBuddyListAccessFuncs.h"

namespace klguibackend
{
namespace ChatLogic
{

// The legacy chat command: type 31 of the account command class 3. Its
// parameter 7 says what it is; the values 4 and 7 mean different things
// on the way out and on the way in.
namespace LegacyChatCommand
{

constexpr std::uint8_t kCommandType = 31;
constexpr std::uint8_t kCommandClass = 3;

// Parameters. All integers are u32 little-endian, texts UTF-16LE with a
// zero unit at the end.
constexpr std::uint8_t kParamSenderAccountId = 1;
constexpr std::uint8_t kParamSenderQuorlixId = 3;
constexpr std::uint8_t kParamAccountIds = 4;  // u32 array, one per addressed participant
constexpr std::uint8_t kParamQuorlixIds = 6;  // u32 array, same participants, same order
constexpr std::uint8_t kParamSubType = 7;
constexpr std::uint8_t kParamText = 8;
constexpr std::uint8_t kParamSendTime = 10;
constexpr std::uint8_t kParamMessageFlag = 11;  // 1 byte
constexpr std::uint8_t kParamSenderName = 12;
constexpr std::uint8_t kParamChatId = 13;
constexpr std::uint8_t kParamRecipients = 14;  // parameter vector of recipient blobs
constexpr std::uint8_t kParamSenderSecondName = 17;
constexpr std::uint8_t kParamInviteTimeout = 36;
constexpr std::uint8_t kParamMode = 249;  // encryption and chunking mode

// Values of parameter 249: an invitation always travels as 2, the other
// sub-types as 1 while the contact list is signed in, else 3.
constexpr std::uint32_t kModeSignedIn = 1;
constexpr std::uint32_t kModeInvitation = 2;
constexpr std::uint32_t kModeSignedOut = 3;

// Sub-types as written.
constexpr std::int32_t kSendMessage = 1;
constexpr std::int32_t kSendInvite = 2;
constexpr std::int32_t kSendJoin = 3;
constexpr std::int32_t kSendLeave = 4;
constexpr std::int32_t kSendFullList = 7;
// Sub-types as processed on receipt.
constexpr std::int32_t kReceivedMessage = 1;
constexpr std::int32_t kReceivedInvite = 2;
constexpr std::int32_t kReceivedJoin = 3;
constexpr std::int32_t kReceivedFullList = 4;
constexpr std::int32_t kReceivedLeave = 7;

// A new command of type 31, class 3 (no request command).
klhelper::BCommand MakeCommand();

// The send time as UTC YYYYMMDDTHHMMSS, with a point and six digits of
// microseconds unless they are zero (20240131T101502.250000); empty for a
// time that is not a real time.
std::wstring FormatSendTime(const boost::posix_time::ptime& utcTime);
// Parameter 10 = FormatSendTime of the time.
void AddSendTimeParam(klhelper::BCommand& command, const boost::posix_time::ptime& utcTime);

}  // namespace LegacyChatCommand

// The recipient blob: account, machine and extra ID (u32 each), the name
// and the second name (each a u16 count of UTF-16 units and the units),
// then the optional value (u32). The session identifier is not carried.
// Names longer than 65535 units are cut there, so that the count always
// tells the reader where the next field starts.
klhelper::ByteArrayTuple SerializeChatRecipient(const ChatManagerTypes::ChatRecipient& recipient);
// Never reads past the blob: a blob that ends early leaves the missing IDs 0
// and names short; the optional value is read only when four bytes follow
// the names, else it stays 1. The session identifier is the default one.
ChatManagerTypes::ChatRecipient DeserializeChatRecipient(const klhelper::ByteArrayTuple& blob);

// Writes the list as a parameter vector (per item a u32 length and its
// bytes); an empty list adds no parameter.
template <typename Range, typename Serializer>
void AddParamVector(klhelper::BCommand& command, std::uint8_t number, const Range& items,
                    Serializer serialize)
{
    command.SetParamVector(number, items, serialize);
}

// Reads a parameter vector: false, with `out` untouched, when the parameter
// is absent or empty. Throws klhelper::CException as BCommand::GetParamVector
// does for a malformed vector.
template <typename Reader, typename Element>
bool TryGetParamVector(const klhelper::BCommand& command, std::uint8_t number, Reader read,
                       std::vector<Element>& out)
{
    if (command.GetParam(number).length == 0)
    {
        return false;
    }
    out = command.GetParamVector(number, read).second;
    return true;
}

// A received legacy chat command, decoded.
//
// Threads: a plain value; decoding reads settings and logs, from any thread.
class LegacyChatCommandData
{
public:
    using ChatRecipient = ChatManagerTypes::ChatRecipient;
    using ChatRecipientSet = ChatManagerTypes::ChatRecipientSet;

    // A blank and then no-break spaces and soft hyphens: a chat message
    // whose text ends with it (after other text) is an upgrade notification.
    static const std::wstring LegacyUpgradeNotificationMarker;

    // Decodes `command` into `out`, which is written only on success. False
    // when parameter 13, 7 or 3 is missing or not 4 bytes, 4 or 6 is missing,
    // or 4 and 6 give lists of different lengths (logged at level 400).
    // Throws klhelper::CException for a malformed recipient vector
    // (parameter 14): the receiving side must catch it and drop the command.
    static bool TryDeserializeLegacyChatCommand(const klhelper::BCommand& command,
                                                LegacyChatCommandData& out);

    // The addressed participants, with the own recipient `own` found among
    // them (left as it was when none is, logged). Empty when an entry has
    // neither ID, or, in the full client, when the own account information
    // cannot be had (both logged). The access functions are asked anew per
    // entry. `ownQuorlixId` is this machine's ID (GetOwnQuorlixId).
    static ChatRecipientSet GetRecipients(const LegacyChatCommandData& data,
                                          std::uint32_t ownQuorlixId,
                                          const std::weak_ptr<LegacyBuddyListAccessFuncs>& access,
                                          ChatRecipient& own);

    // True (logged at level 70) for a text longer than the marker that ends
    // with it.
    static bool IsKLLegacyUpgradeNotification(const LegacyChatCommandData& data);

    // By account when it has one, else by machine; default session.
    ChatRecipient GetSender() const;
    const std::wstring& GetText() const { return m_text; }
    std::int32_t GetSubType() const { return m_subType; }
    std::uint32_t GetChatId() const { return m_chatId; }
    bool GetMessageFlag() const { return m_messageFlag; }
    std::int32_t GetInviteTimeout() const { return m_inviteTimeout; }
    const std::wstring& GetSendTime() const { return m_sendTime; }
    std::list<ChatRecipient> GetListedRecipients() const
    {
        return std::list<ChatRecipient>(m_recipients.begin(), m_recipients.end());
    }
    const std::vector<std::uint32_t>& GetAccountIdList() const { return m_accountIdList; }
    const std::vector<std::uint32_t>& GetQuorlixIdList() const { return m_quorlixIdList; }

private:
    std::uint32_t m_senderAccountId = 0;
    std::uint32_t m_senderQuorlixId = 0;
    std::wstring m_text;
    std::int32_t m_subType = 0;
    std::wstring m_senderName;
    std::wstring m_senderSecondName;
    std::uint32_t m_chatId = 0;
    bool m_messageFlag = false;
    std::int32_t m_inviteTimeout = 0;
    std::vector<std::uint32_t> m_accountIdList;
    std::vector<std::uint32_t> m_quorlixIdList;
    std::wstring m_sendTime;
    std::vector<ChatRecipient> m_recipients;
};

}  // namespace ChatLogic
}  // namespace klguibackend
