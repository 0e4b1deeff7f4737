#include "gui/contacts/chat/LegacyChatCommand.h"

#include <algorithm>
#include <string>

#include "core/bytes/ValueSerialization.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/DateTime.h"
#include "gui/contacts/chat/ChatManager.h"
#include "gui/contacts/chat/ChatSettings.h"

namespace klguibackend
{
namespace ChatLogic
{

using ChatManagerTypes::ChatRecipient;

namespace
{

// A u16 count in the blob: the most UTF-16 units a name may take.
constexpr std::size_t kMaxBlobNameUnits = 0xFFFF;

// The name's UTF-16LE units, cut to what the count can say; a surrogate pair
// that the cut would split is left out whole.
std::string BlobNameUnits(const std::wstring& name)
{
    std::string units;
    klhelper::AppendUtf16(name, units);
    if (units.size() > kMaxBlobNameUnits * 2)
    {
        units.resize(kMaxBlobNameUnits * 2);
        const std::uint16_t last =
            static_cast<std::uint16_t>(static_cast<std::uint8_t>(units[units.size() - 2]) |
                                       (static_cast<std::uint8_t>(units[units.size() - 1]) << 8));
        if (last >= 0xD800 && last <= 0xDBFF)
        {
            units.resize(units.size() - 2);
        }
    }
    return units;
}

void AppendBlobName(std::string& blob, const std::wstring& name)
{
    const std::string units = BlobNameUnits(name);
    const std::uint16_t count = static_cast<std::uint16_t>(units.size() / 2);
    blob.push_back(static_cast<char>(count & 0xFF));
    blob.push_back(static_cast<char>(count >> 8));
    blob += units;
}

void AppendBlobUInt(std::string& blob, std::uint32_t value)
{
    std::uint8_t bytes[4];
    klhelper::WriteLE32(bytes, value);
    blob.append(reinterpret_cast<const char*>(bytes), 4);
}

// Reads the blob front to back; whatever is not there reads as 0 or empty.
class BlobReader
{
public:
    explicit BlobReader(const klhelper::ByteArrayTuple& blob)
        : m_bytes(blob.Data()), m_length(blob.Data() != nullptr ? blob.Length() : 0)
    {
    }

    std::size_t Left() const { return m_length - m_position; }

    std::uint32_t TakeUInt32()
    {
        if (Left() < 4)
        {
            m_position = m_length;
            return 0;
        }
        const std::uint32_t value = klhelper::ReadLE32(m_bytes + m_position);
        m_position += 4;
        return value;
    }

    // A count and as many of its units as the blob holds.
    std::wstring TakeName()
    {
        if (Left() < 2)
        {
            m_position = m_length;
            return std::wstring();
        }
        const std::size_t count = m_bytes[m_position] | (m_bytes[m_position + 1] << 8);
        m_position += 2;
        const std::size_t bytes = std::min(count * 2, Left() - Left() % 2);
        std::wstring name = klhelper::Utf16ToWString(m_bytes + m_position, bytes, false);
        m_position += bytes;
        return name;
    }

private:
    const std::uint8_t* m_bytes;
    std::size_t m_length;
    std::size_t m_position = 0;
};

// The u32 entries of an ID array (length / 4 of them; a tail is ignored).
std::vector<std::uint32_t> ReadIdArray(const klhelper::ByteArrayTuple& bytes)
{
    std::vector<std::uint32_t> ids;
    for (std::uint32_t offset = 0; bytes.Data() != nullptr && offset + 4 <= bytes.Length();
         offset += 4)
    {
        ids.push_back(klhelper::ReadLE32(bytes.Data() + offset));
    }
    return ids;
}

}  // namespace

namespace LegacyChatCommand
{

klhelper::BCommand MakeCommand()
{
    return klhelper::BCommand(kCommandType, kCommandClass, nullptr);
}

std::wstring FormatSendTime(const boost::posix_time::ptime& utcTime)
{
    return klhelper::FormatIsoBasicTime(utcTime);
}

void AddSendTimeParam(klhelper::BCommand& command, const boost::posix_time::ptime& utcTime)
{
    command.AddParam(kParamSendTime, FormatSendTime(utcTime));
}

}  // namespace LegacyChatCommand

klhelper::ByteArrayTuple SerializeChatRecipient(const ChatRecipient& recipient)
{
    std::string blob;
    AppendBlobUInt(blob, recipient.accountId);
    AppendBlobUInt(blob, recipient.quorlixId);
    AppendBlobUInt(blob, recipient.extraId);
    AppendBlobName(blob, recipient.name);
    AppendBlobName(blob, recipient.secondName);
    AppendBlobUInt(blob, recipient.optionalValue);
    return klhelper::ByteArrayTuple::Copy(blob.data(), static_cast<std::uint32_t>(blob.size()));
}

ChatRecipient DeserializeChatRecipient(const klhelper::ByteArrayTuple& blob)
{
    BlobReader reader(blob);
    ChatRecipient recipient;
    recipient.accountId = reader.TakeUInt32();
    recipient.quorlixId = reader.TakeUInt32();
    recipient.extraId = reader.TakeUInt32();
    recipient.name = reader.TakeName();
    recipient.secondName = reader.TakeName();
    if (reader.Left() >= 4)
    {
        recipient.optionalValue = reader.TakeUInt32();
    }
    return recipient;
}

const std::wstring LegacyChatCommandData::LegacyUpgradeNotificationMarker =
    L"\u0020\u00A0\u00AD\u00A0\u00AD\u00AD\u00AD\u00AD\u00A0\u00A0\u00A0\u00AD\u00A0\u00AD\u00A0"
    L"\u00AD";

bool LegacyChatCommandData::TryDeserializeLegacyChatCommand(const klhelper::BCommand& command,
                                                            LegacyChatCommandData& out)
{
    using namespace LegacyChatCommand;
    const auto chatId = command.GetParamUInt(kParamChatId);
    const auto subType = command.GetParamInt(kParamSubType);
    const klhelper::ByteArrayTuple accountIds = command.GetParam(kParamAccountIds);
    const klhelper::ByteArrayTuple quorlixIds = command.GetParam(kParamQuorlixIds);
    const auto senderQuorlixId = command.GetParamUInt(kParamSenderQuorlixId);

    LegacyChatCommandData data;
    data.m_senderName = command.GetParamString(kParamSenderName).second;
    data.m_senderAccountId = command.GetParamUInt(kParamSenderAccountId).second;
    data.m_senderSecondName = command.GetParamString(kParamSenderSecondName).second;
    data.m_messageFlag = command.GetParamBool(kParamMessageFlag).second;
    data.m_text = command.GetParamString(kParamText).second;
    data.m_sendTime = command.GetParamString(kParamSendTime).second;
    TryGetParamVector(command, kParamRecipients, &DeserializeChatRecipient, data.m_recipients);
    const auto inviteTimeout = command.GetParamInt(kParamInviteTimeout);
    data.m_inviteTimeout =
        inviteTimeout.first == 4 ? inviteTimeout.second : ReadChatInt(L"MsgBoxDefaultTimeout");

    if (chatId.first != 4 || subType.first != 4 || accountIds.length == 0 ||
        quorlixIds.length == 0 || senderQuorlixId.first != 4)
    {
        return false;
    }
    data.m_accountIdList = ReadIdArray(accountIds);
    data.m_quorlixIdList = ReadIdArray(quorlixIds);
    if (data.m_accountIdList.size() != data.m_quorlixIdList.size())
    {
        klhelper::Log(
            L"LegacyChatCommandData::TryDeserializeLegacyChatCommand: GetRecipients "
            L"quorlixIDs != accountIDs",
            klhelper::LogLevelCritical);
        return false;
    }
    data.m_chatId = chatId.second;
    data.m_subType = subType.second;
    data.m_senderQuorlixId = senderQuorlixId.second;
    out = std::move(data);
    return true;
}

ChatManagerTypes::ChatRecipientSet LegacyChatCommandData::GetRecipients(
    const LegacyChatCommandData& data, std::uint32_t ownQuorlixId,
    const std::weak_ptr<LegacyBuddyListAccessFuncs>& access, ChatRecipient& own)
{
    ChatRecipientSet result;
    const std::shared_ptr<ChatManager> manager = ChatManager::GetInstance();
    if (!manager)
    {
        return result;
    }
    for (std::size_t i = 0; i < data.m_accountIdList.size(); ++i)
    {
        const std::uint32_t accountId = data.m_accountIdList[i];
        const std::uint32_t quorlixId = data.m_quorlixIdList[i];
        OwnAccountInfo info;
        if (!TryGetOwnAccountInfo(access, info) && klhelper::IsEditionFullClient())
        {
            klhelper::Log(
                L"LegacyChatCommandData::GetRecipients: legacyBuddyListAccessFuncs is null",
                klhelper::LogLevelError);
            return ChatRecipientSet();
        }
        if (accountId == 0 && quorlixId == 0)
        {
            klhelper::Log(L"LegacyChatCommandData::GetRecipients: no quorlix or account id",
                          klhelper::LogLevelError);
            return ChatRecipientSet();
        }
        ChatRecipient candidate;
        if (accountId != 0)
        {
            candidate.accountId = accountId;
            if (accountId == info.accountId)
            {
                candidate.name = info.name;
                candidate.secondName = info.secondName;
                own = candidate;
            }
            else if (quorlixId == ownQuorlixId)
            {
                own = candidate;
            }
        }
        else
        {
            candidate.quorlixId = quorlixId;
            if (quorlixId == ownQuorlixId)
            {
                own = candidate;
            }
        }
        if (data.m_subType == LegacyChatCommand::kReceivedInvite &&
            candidate.accountId == info.accountId && candidate.quorlixId == 0)
        {
            candidate = ChatManager::MakeAccountMachineRecipient(info.accountId, info.name,
                                                                 info.secondName);
        }
        result.insert(candidate);
    }
    if (own.accountId == 0 && own.quorlixId == 0)
    {
        klhelper::Log(
            L"LegacyChatCommandData::GetRecipients: Did not find myself inside the recipients",
            klhelper::LogLevelError);
    }
    return result;
}

bool LegacyChatCommandData::IsKLLegacyUpgradeNotification(const LegacyChatCommandData& data)
{
    const std::wstring& marker = LegacyUpgradeNotificationMarker;
    const std::wstring& text = data.m_text;
    if (text.size() > marker.size() &&
        text.compare(text.size() - marker.size(), marker.size(), marker) == 0)
    {
        klhelper::Log(
            L"LegacyChatCommandData::IsKLLegacyUpgradeNotification: filtered kl legacy "
            L"upgrade notification",
            klhelper::LogLevelVerbose);
        return true;
    }
    return false;
}

ChatRecipient LegacyChatCommandData::GetSender() const
{
    return ChatRecipient(m_senderAccountId, m_senderAccountId == 0 ? m_senderQuorlixId : 0, 0,
                         m_senderName, m_senderSecondName, klhelper::SupportSessionIdentifier());
}

}  // namespace ChatLogic
}  // namespace klguibackend
