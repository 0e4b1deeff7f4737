#include "gui/edition/BuddyClientReceiveListener.h"
#include "gui/contacts/BuddyEventPayload.h"

#include <cstdint>
#include <string>
#include <variant>

#include "app/boxes/SharedPointerContainer.h"
#include "app/events/NotificationCenter.h"
#include "core/logging/Logging.h"
#include "core/master/InstantSupportData.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/BuddyCommands.h"
#include "gui/contacts/tree/BuddyChangeRecords.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/edition/BuddyClientReceiveNotifications.h"
#include "gui/edition/instantsupport/InstantSupportInformation.h"

namespace klgui
{

namespace
{

namespace N = BuddyNotifications;
using Event = CBuddyClientReceive::eCmd;

void Post(const char* name, const NotificationUserInfo& userInfo = {})
{
    NotificationCenter::DefaultCenter().Post(name, userInfo);
}

std::uint32_t ValueOr0(const std::optional<std::uint32_t>& value)
{
    return value.value_or(0);
}

// A contact's changed property, by its key; nothing for another key or a
// value of another type than the key's.
void PostPropertyChange(const klbuddytypes::ItemPropertyRecord& record)
{
    const char* name = nullptr;
    NotificationUserInfo userInfo{{N::kBuddyIdKey, record.entryID}};
    try
    {
        switch (record.key)
        {
            case BuddyCommand::Param::kAccountName:
                name = N::kPropertyBuddyLogin;
                userInfo[N::kChangedPropertyValueKey] = std::get<std::wstring>(record.value);
                break;
            case BuddyCommand::Param::kSmartAccessOutgoing:
                name = N::kPropertySmartAccessRightsOutgoing;
                userInfo[N::kChangedPropertyValueKey] = std::get<std::uint32_t>(record.value);
                break;
            case BuddyCommand::Param::kSmartAccessIncoming:
                name = N::kPropertySmartAccessRightsIncoming;
                userInfo[N::kChangedPropertyValueKey] = std::get<std::uint32_t>(record.value);
                break;
            case BuddyCommand::Param::kDisplayName:
                name = N::kPropertyDisplayName;
                userInfo[N::kChangedPropertyValueKey] = std::get<std::wstring>(record.value);
                break;
            case BuddyCommand::Param::kPassword:
                name = N::kPropertyBuddyPassword;
                userInfo[N::kChangedPropertyValueKey] = std::get<std::wstring>(record.value);
                break;
            case BuddyCommand::Param::kNote:
                name = N::kPropertyNote;
                userInfo[N::kChangedPropertyValueKey] = std::get<std::wstring>(record.value);
                break;
            case BuddyCommand::Param::kHadConnection:
                name = N::kPropertyHadConnection;
                userInfo[N::kChangedPropertyValueKey] = std::get<bool>(record.value);
                break;
            default:
                klhelper::Log(L"ChangeBuddyProperties: invalid parameter " +
                                  std::to_wstring(static_cast<unsigned>(record.key)),
                              klhelper::LogLevelError);
                return;
        }
    }
    catch (const std::bad_variant_access& error)
    {
        klhelper::Log(L"ChangeBuddyProperties: " + klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
        return;
    }
    Post(name, userInfo);
}

// The notification of an answered request, by the request's type; none for
// the other types.
const char* ResponseNotification(std::uint8_t requestType)
{
    switch (requestType)
    {
        case 4:
            return N::kAccountLogin;
        case 5:
            return N::kAccountLogout;
        case 6:
            return N::kAccountAddBuddy;
        case 7:
            return N::kAccountDeleteBuddy;
        case 8:
            return N::kAccountListBuddies;
        case 13:
            return N::kAccountRenameBuddy;
        case 16:
            return N::kAccountChange;
        case 25:
            return N::kAccountChangeBuddyProperties;
        case 33:
            return N::kAccountChangeOnlineState;
        default:
            return nullptr;
    }
}

void PostResponse(const klbuddytypes::BuddyResponse& response)
{
    const char* name = ResponseNotification(response.requestType);
    if (!name)
    {
        return;
    }
    NotificationUserInfo userInfo{
        {N::kRequestID, static_cast<std::int32_t>(response.requestNumber)},
        {N::kCommandType, response.requestType}};
    if (!response.Succeeded())
    {
        const auto code = static_cast<std::int32_t>(response.errorCode);
        userInfo[N::kErrorID] = code;
        userInfo[N::kErrorText] = response.text;
        userInfo[N::kMessageNo] = static_cast<std::int32_t>(response.messageNumber);
        N::AccountError error;
        error.code = code;
        error.recoverySuggestion = response.text;
        userInfo[N::kError] = error;
    }
    Post(name, userInfo);
}

template <typename T>
const T& As(const BuddyEventPayload& data)
{
    return data.As<T>();
}

}  // namespace

CBuddyClientReceiveListener::CBuddyClientReceiveListener()
    : m_connection(CBuddyClientReceive::ConnectBuddyCommandReceived(&OnBuddyCommandReceived))
{
}

CBuddyClientReceiveListener::~CBuddyClientReceiveListener()
{
    m_connection.disconnect();
}

void CBuddyClientReceiveListener::OnBuddyCommandReceived(Event event, const BuddyEventPayload& data)
{
    switch (event)
    {
        case CBuddyClientReceive::BC_INSERT_BUDDY:
        {
            const auto& entry = As<klbuddytypes::EntryRecord>(data);
            Post(N::kInsertBuddy, {{N::kBuddyIdKey, entry.entryID},
                                   {N::kGroupIdKey, entry.groupID},
                                   {N::kQuorlixIdKey, entry.clientID},
                                   {N::kAccountIdKey, entry.accountID},
                                   {N::kBuddyAliasKey, entry.alias},
                                   {N::kSupportedFeaturesKey, ValueOr0(entry.supportedFeatures)},
                                   {N::kSupportedFeatures2Key, ValueOr0(entry.supportedFeatures2)},
                                   {N::kHadConnectionKey, entry.hadConnection},
                                   {N::kClientTypeKey, entry.clientType},
                                   {N::kAccountTypeKey, entry.accountType},
                                   {N::kAccountFeatures, entry.accountFeatures}});
            return;
        }
        case CBuddyClientReceive::BC_INSERT_GROUP:
            Post(N::kInsertGroup, {{N::kGroupIdKey, As<std::uint32_t>(data)}});
            return;
        case CBuddyClientReceive::BC_ADD_MACHINE:
        {
            const auto& machine = As<klbuddytypes::MachineRecord>(data);
            Post(N::kAddMachine, {{N::kBuddyIdKey, machine.entryID},
                                  {N::kBuddySessionIdKey, machine.machineID},
                                  {N::kClientTypeKey, machine.clientType},
                                  {N::kQuorlixIdKey, machine.clientID},
                                  {N::kSupportedFeaturesKey, ValueOr0(machine.supportedFeatures)},
                                  {N::kSupportedFeatures2Key, ValueOr0(machine.supportedFeatures2)},
                                  {N::kIsCompleteListKey, machine.completeList}});
            return;
        }
        case CBuddyClientReceive::BC_REMOVE_MACHINE:
        {
            // Entry, machine ID of the client, machine (session) ID.
            const auto& gone = As<klbuddytypes::ThreeValues>(data);
            Post(N::kRemoveMachine, {{N::kBuddySessionIdKey, gone[2]},
                                     {N::kBuddyIdKey, gone[0]},
                                     {N::kQuorlixIdKey, gone[1]}});
            return;
        }
        case CBuddyClientReceive::BC_CLEAR:
            Post(N::kClear);
            return;
        case CBuddyClientReceive::BC_STATE:
        {
            const auto& state = As<klbuddytypes::ComputerStateRecord>(data);
            NotificationUserInfo userInfo{{N::kBuddyIdKey, state.entryID},
                                          {N::kBuddyStateKey, state.state}};
            if (state.supportedFeatures)
            {
                userInfo[N::kSupportedFeaturesKey] = *state.supportedFeatures;
            }
            if (state.supportedFeatures2)
            {
                userInfo[N::kSupportedFeatures2Key] = *state.supportedFeatures2;
            }
            Post(N::kState, userInfo);
            return;
        }
        case CBuddyClientReceive::BC_ACCOUNT_RESPONSE:
            PostResponse(As<klbuddytypes::BuddyResponse>(data));
            return;
        case CBuddyClientReceive::BC_REMOVE_BUDDY:
            Post(N::kRemoveBuddy, {{N::kBuddyIdKey, As<std::uint32_t>(data)}});
            return;
        case CBuddyClientReceive::BC_REMOVE_GROUP:
            Post(N::kRemoveGroup, {{N::kGroupIdKey, As<std::uint32_t>(data)}});
            return;
        case CBuddyClientReceive::BC_MOVE_BUDDY:
        {
            const auto& move = As<klbuddytypes::MoveRecord>(data);
            Post(N::kMoveBuddy, {{N::kBuddyIdKey, move.entryID}, {N::kGroupIdKey, move.groupID}});
            return;
        }
        case CBuddyClientReceive::BC_RENAME:
        {
            const auto& rename = As<klbuddytypes::RenameRecord>(data);
            Post(N::kRename, {{N::kBuddyIdKey, rename.id}, {N::kBuddyAliasKey, rename.name}});
            return;
        }
        case CBuddyClientReceive::BC_PROPERTY:
            if (!data.Empty())
            {
                PostPropertyChange(As<klbuddytypes::ItemPropertyRecord>(data));
            }
            return;
        case CBuddyClientReceive::BC_MACHINE_STATE:
        {
            const auto& values = As<klbuddytypes::TwoValues>(data);
            Post(N::kMachineState,
                 {{N::kBuddySessionIdKey, values[0]}, {N::kBuddyOnlineStateKey, values[1]}});
            return;
        }
        case CBuddyClientReceive::BC_ACCOUNT_PROPERTY:
            Post(N::kAccountProperty);
            return;
        case CBuddyClientReceive::BC_WAIT_FOR_RESPONSE:
            Post(N::kUpdateStatusText, {{N::kWaitForResponseKey, As<bool>(data)}});
            return;
        case CBuddyClientReceive::BC_BLOCK_REFRESH:
            Post(N::kBlockRefresh, {{N::kShouldBlockKey, As<bool>(data)}});
            return;
        case CBuddyClientReceive::BC_TEMPORARY_PARTNER_ANSWER:
        {
            // Account, session, entry.
            const auto& answer = As<klbuddytypes::ThreeValues>(data);
            Post(N::kTemporaryPartnerForAccountAnswer, {{N::kBuddyIdKey, answer[2]},
                                                        {N::kAccountIdKey, answer[0]},
                                                        {N::kBuddySessionIdKey, answer[1]}});
            return;
        }
        case CBuddyClientReceive::BC_NOTIFICATIONS_CHANGED:
            Post(N::kNotificationsChanged);
            return;
        case CBuddyClientReceive::BC_SELECT_LAST_BUDDY:
            Post(N::kSelectLastBuddy, {{N::kBuddyIdKey, As<std::uint32_t>(data)}});
            return;
        case CBuddyClientReceive::BC_ACCOUNT_PK_RECEIVED:
            Post(N::kAccountPKReceived);
            return;
        case CBuddyClientReceive::BC_GROUP_SHARED_STATUS:
            Post(N::kGroupSharedStatus, {{N::kGroupIdKey, As<std::uint32_t>(data)}});
            return;
        case CBuddyClientReceive::BC_INSTANT_SUPPORT_CHANGED:
            if (!data.Empty())
            {
                auto information = std::make_shared<InstantSupportInformation>();
                information->SetInstantSupportData(As<klhelper::InstantSupportData>(data));
                Post(N::kPHInstantSupportChanged,
                     {{N::kInstantSupportInformationKey, std::move(information)}});
            }
            return;
        case CBuddyClientReceive::BC_COMPANY_RIGHTS:
            Post(N::kCompanyRightsUpdate, {{N::kCompanyRightsKey, As<std::uint32_t>(data)}});
            return;
        case CBuddyClientReceive::BC_CONTACT_DELETED:
            Post(N::kContactDeleted, {{N::kAccountIdKey, As<std::uint32_t>(data)}});
            return;
        case CBuddyClientReceive::BC_COMPUTER_DELETED:
            Post(N::kComputerDeleted, {{N::kQuorlixIdKey, As<std::uint32_t>(data)}});
            return;
        case CBuddyClientReceive::BC_REFRESH_MRU:
            Post(N::kRefreshMRU);
            return;
        default:
            // The member lists and the rest tell the interface nothing.
            return;
    }
}

}  // namespace klgui

BuddyClientReceiveListener::BuddyClientReceiveListener()
    : m_listener(SharedPointerContainer::CreateWithSharedPointer(
          std::make_shared<klgui::CBuddyClientReceiveListener>()))
{
}
