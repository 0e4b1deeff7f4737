#include "settings/records/MeetingAccessControl.h"

#include <cassert>

#include <json/json.h>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

#include "settings/classes/UserSettingsKeys.h"
#include "settings/policy/PolicyJson.h"
#include "settings/records/MeetingAccessControlSettings.h"

namespace klclientbase
{
namespace
{
// The sub-command addresses participant -1: every participant.
constexpr std::int64_t kAnyParticipant = -1;
// Items 0 to 7 travel in the one-byte parameters 100 to 107.
constexpr std::uint8_t kFirstItemParameter = 100;
constexpr std::uint8_t kAllRestrictedMode = 3;

// True with 0 or 1 when the object holds the key with the integer 0 or 1.
bool TryGetJsonAccessFlag(const char* key, const Json::Value& object, std::uint8_t& flag)
{
    int value = -1;
    if (!klhelper::ReadIntMember(object, key, value) || (value != 0 && value != 1))
    {
        return false;
    }
    flag = static_cast<std::uint8_t>(value);
    return true;
}
}  // namespace

std::vector<std::uint8_t> MeetingAccessControl::ItemsOfMode(int mode)
{
    std::vector<std::uint8_t> items(kItemCount, 1);
    for (std::size_t item = 0; item < kItemCount; ++item)
    {
        if (mode == 0)
        {
            items[item] = 0;
        }
        else if (mode == 1)
        {
            items[item] =
                (item >= ControlRemoteComputers && item <= ReceiveFilesFromFilebox) ? 1 : 0;
        }
    }
    return items;
}

MeetingAccessControl::MeetingAccessControl(int mode)
    : m_mode(mode == 0 || mode == 1 ? static_cast<std::uint8_t>(mode) : kAllRestrictedMode),
      m_items(ItemsOfMode(mode))
{
}

MeetingAccessControl::MeetingAccessControl(std::uint8_t parameter,
                                           const klhelper::BCommand& carrier)
    : MeetingAccessControl(kAllRestrictedMode)
{
    if (carrier.HasParam(parameter))
    {
        ReadItems(carrier.GetParam(parameter));
    }
    m_mode = kCustomMode;
    if (m_items == ItemsOfMode(0))
    {
        m_mode = 0;
    }
    else if (m_items == ItemsOfMode(1))
    {
        m_mode = 1;
    }
}

MeetingAccessControl::MeetingAccessControl(std::uint8_t parameter,
                                           const std::shared_ptr<const klhelper::BCommand>& carrier)
    : MeetingAccessControl(parameter, carrier ? *carrier : klhelper::BCommand())
{
}

void MeetingAccessControl::ReadItems(const klhelper::ByteArrayTuple& bytes)
{
    try
    {
        klhelper::BCommand command;
        command.Deserialize(bytes.Data(), static_cast<std::int32_t>(bytes.Length()));
        for (std::size_t item = 0; item < kItemCount; ++item)
        {
            const auto value =
                command.GetParamUChar(static_cast<std::uint8_t>(kFirstItemParameter + item));
            if (value.first == 1)
            {
                m_items[item] = value.second;
            }
        }
    }
    catch (const klhelper::CException& error)
    {
        klhelper::LogException(L"MeetingAccessControl.ReadFromBCommand", error);
    }
}

std::uint8_t MeetingAccessControl::GetItem(std::size_t item) const
{
    assert(item < kItemCount);
    return item < kItemCount ? m_items[item] : 1;
}

void MeetingAccessControl::SetItem(std::size_t item, std::uint8_t value)
{
    assert(item < kItemCount);
    if (item < kItemCount)
    {
        m_items[item] = value;
    }
}

void MeetingAccessControl::WriteToBCommand(std::uint8_t parameter,
                                           klhelper::BCommand& carrier) const
{
    klhelper::BCommand command(kSubCommandType, klhelper::ParticipantIdentifier(kAnyParticipant));
    for (std::size_t item = 0; item < kItemCount; ++item)
    {
        command.AddParam(static_cast<std::uint8_t>(kFirstItemParameter + item), &m_items[item], 1);
    }
    carrier.AddParam(parameter, command.Serialize());
}

void WriteMeetingAccessControlType(const MeetingAccessControl& record,
                                   const MeetingAccessTypeWriter& writer)
{
    writer(klshared::UserSettingsKeys::AccessControl_Meeting_AC_AccessControlType,
           record.GetMode() & 0xFF);
}

void WriteMeetingAccessControlItems(const MeetingAccessControl& record,
                                    const MeetingAccessItemWriter& writer)
{
    const auto& keys = MeetingAccessControlCustomKeys();
    for (std::size_t number = 0; number < keys.size(); ++number)
    {
        writer(keys[number], record.GetItem(number) != 0 ? 1 : 0);
    }
}

bool ParseMeetingAccessControlJson(const std::wstring& text, MeetingAccessControl& record)
{
    Json::Value object;
    if (!klhelper::ParsePolicyJsonObject(text, object) || !object.isMember("AccessType"))
    {
        return false;
    }
    const Json::Value& accessType = object["AccessType"];
    if (klhelper::IsPolicyJsonInt(accessType))
    {
        const int mode = accessType.asInt();
        if (mode == 0 || mode == 1)
        {
            record = MeetingAccessControl(mode);
        }
        else if (mode == MeetingAccessControl::kCustomMode)
        {
            record.SetMode(mode);
        }
        else
        {
            record = MeetingAccessControl(3);
        }
    }
    if (record.GetMode() == MeetingAccessControl::kCustomMode)
    {
        // Ordered by key text; the item each key sets.
        const struct
        {
            const char* key;
            std::size_t item;
        } items[] = {{"ControlRemoteComputers", 2},
                     {"ControlThisComputer", 3},
                     {"HostMeeting", 0},
                     {"JoinMeeting", 1},
                     {"ReceiveFilesFromFilebox", 6},
                     {"RecordMeeting", 4},
                     {"ShareFilesWithFilebox", 5}};
        for (const auto& item : items)
        {
            std::uint8_t flag = 0;
            if (TryGetJsonAccessFlag(item.key, object, flag))
            {
                record.SetItem(item.item, flag);
            }
        }
    }
    return true;
}

}  // namespace klclientbase
