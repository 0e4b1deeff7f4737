#pragma once

#include <cstdint>
#include <string>

// The notifications through which the interface hears of the contact list
// (posted on the default notification centre, with the contact-list event's
// data in their userInfo), and the keys of that userInfo. Numbers are
// std::uint32_t unless a key says otherwise; texts std::wstring.
namespace klgui::BuddyNotifications
{

inline constexpr const char* kInsertBuddy = "BuddyClientReceiveInsertBuddyNotification";
inline constexpr const char* kInsertGroup = "BuddyClientReceiveInsertGroupNotification";
inline constexpr const char* kAddMachine = "BuddyClientReceiveAddMachineNotification";
inline constexpr const char* kRemoveMachine = "BuddyClientReceiveRemoveMachineNotification";
inline constexpr const char* kClear = "BuddyClientReceiveClearNotification";
inline constexpr const char* kState = "BuddyClientReceiveStateNotification";
inline constexpr const char* kRemoveBuddy = "BuddyClientReceiveRemoveBuddyNotification";
inline constexpr const char* kRemoveGroup = "BuddyClientReceiveRemoveGroupNotification";
inline constexpr const char* kMoveBuddy = "BuddyClientReceiveMoveBuddyNotification";
inline constexpr const char* kRename = "BuddyClientReceiveRenameNotification";
inline constexpr const char* kMachineState = "BuddyClientReceiveMachineStateNotification";
inline constexpr const char* kAccountProperty = "BuddyClientReceiveAccountPropertyNotification";
inline constexpr const char* kUpdateStatusText = "BuddyClientReceiveUpdateStatusTextNotification";
inline constexpr const char* kBlockRefresh = "BuddyClientReceiveBlockRefreshNotification";
inline constexpr const char* kTemporaryPartnerForAccountAnswer =
    "BuddyClientReceiveTemporaryPartnerForAccountAnswerNotification";
inline constexpr const char* kNotificationsChanged =
    "BuddyClientReceiveNotificationsChangedNotification";
inline constexpr const char* kSelectLastBuddy = "BuddyClientReceiveSelectLastBuddyNotification";
inline constexpr const char* kAccountPKReceived = "BuddyClientReceiveAccountPKReceivedNotification";
inline constexpr const char* kGroupSharedStatus = "BuddyClientReceiveGroupSharedStatusNotification";
inline constexpr const char* kPHInstantSupportChanged =
    "BuddyClientReceivePHInstantSupportChangedNotification";
inline constexpr const char* kCompanyRightsUpdate =
    "BuddyClientReceiveCompanyRightsUpdateNotification";
inline constexpr const char* kContactDeleted = "BuddyClientReceiveContactDeletedNotification";
inline constexpr const char* kComputerDeleted = "BuddyClientReceiveComputerDeletedNotification";
inline constexpr const char* kRefreshMRU = "BuddyClientReceiveRefreshMRUNotification";

// A contact's property changed.
inline constexpr const char* kPropertyBuddyLogin = "BuddyClientReceivePropertyBuddyLogin";
inline constexpr const char* kPropertyBuddyPassword = "BuddyClientReceivePropertyBuddyPassword";
inline constexpr const char* kPropertyNote = "BuddyClientReceivePropertyNote";
inline constexpr const char* kPropertyDisplayName = "BuddyClientReceivePropertyDisplayName";
inline constexpr const char* kPropertyHadConnection = "BuddyClientReceivePropertyHadConnection";
inline constexpr const char* kPropertySmartAccessRightsIncoming =
    "BuddyClientReceivePropertySmartAccessRightsIncoming";
inline constexpr const char* kPropertySmartAccessRightsOutgoing =
    "BuddyClientReceivePropertySmartAccessRightsOutgoing";

// A request was answered.
inline constexpr const char* kAccountLogin = "BuddyClientReceiveAccountLoginNotification";
inline constexpr const char* kAccountLogout = "BuddyClientReceiveAccountLogoutNotification";
inline constexpr const char* kAccountAddBuddy = "BuddyClientReceiveAccountAddBuddyNotification";
inline constexpr const char* kAccountDeleteBuddy =
    "BuddyClientReceiveAccountDeleteBuddyNotification";
inline constexpr const char* kAccountListBuddies =
    "BuddyClientReceiveAccountListBuddiesNotification";
inline constexpr const char* kAccountRenameBuddy =
    "BuddyClientReceiveAccountRenameBuddyNotification";
inline constexpr const char* kAccountChange = "BuddyClientReceiveAccountChangeNotification";
inline constexpr const char* kAccountChangeBuddyProperties =
    "BuddyClientReceiveAccountChangeBuddyPropertiesNotification";
inline constexpr const char* kAccountChangeOnlineState =
    "BuddyClientReceiveAccountChangeOnlineStateNotification";

// userInfo keys.
inline constexpr const char* kBuddyIdKey = "BuddyClientReceiveNotificationBuddyIdKey";
inline constexpr const char* kGroupIdKey = "BuddyClientReceiveNotificationGroupIdKey";
inline constexpr const char* kQuorlixIdKey = "BuddyClientReceiveNotificationQuorlixIdKey";
inline constexpr const char* kAccountIdKey = "BuddyClientReceiveNotificationAccountIdKey";
inline constexpr const char* kBuddyAliasKey = "BuddyClientReceiveNotificationBuddyAliasKey";
inline constexpr const char* kSupportedFeaturesKey =
    "BuddyClientReceiveNotificationSupportedFeaturesKey";
inline constexpr const char* kSupportedFeatures2Key =
    "BuddyClientReceiveNotificationSupportedFeatures2Key";
inline constexpr const char* kHadConnectionKey = "BuddyClientReceiveNotificationHadConnectionKey";
inline constexpr const char* kClientTypeKey = "BuddyClientReceiveNotificationClientTypeKey";
inline constexpr const char* kAccountTypeKey = "BuddyClientReceiveNotificationAccountTypeKey";
inline constexpr const char* kAccountFeatures = "BuddyClientReceiveNotificationAccountFeatures";
inline constexpr const char* kBuddySessionIdKey = "BuddyClientReceiveNotificationBuddySessionIdKey";
inline constexpr const char* kIsCompleteListKey = "BuddyClientReceiveNotificationIsCompleteListKey";
inline constexpr const char* kBuddyStateKey = "BuddyClientReceiveNotificationBuddyStateKey";
inline constexpr const char* kBuddyOnlineStateKey =
    "BuddyClientReceiveNotificationBuddyOnlineStateKey";
inline constexpr const char* kWaitForResponseKey =
    "BuddyClientReceiveNotificationWaitForResponseKey";
inline constexpr const char* kShouldBlockKey = "BuddyClientReceiveNotificationShouldBlockKey";
// A std::shared_ptr<InstantSupportInformation>.
inline constexpr const char* kInstantSupportInformationKey =
    "BuddyClientReceiveNotificationInstantSupportInformationKey";
inline constexpr const char* kCompanyRightsKey = "BuddyClientReceiveNotificationCompanyRightsKey";
// The type the property's key requires: std::wstring, std::uint32_t or bool.
inline constexpr const char* kChangedPropertyValueKey =
    "BuddyClientReceiveNotificationChangedPropertyValueKey";
// std::int32_t.
inline constexpr const char* kRequestID = "BuddyClientReceiveAccountNotificationRequestID";
// std::uint8_t: the request's type.
inline constexpr const char* kCommandType = "BuddyClientReceiveAccountNotificationCommandType";
// std::int32_t.
inline constexpr const char* kErrorID = "BuddyClientReceiveAccountNotificationErrorID";
inline constexpr const char* kErrorText = "BuddyClientReceiveAccountNotificationErrorText";
// std::int32_t.
inline constexpr const char* kMessageNo = "BuddyClientReceiveAccountNotificationMessageNo";
// An AccountError.
inline constexpr const char* kError = "BuddyClientReceiveAccountNotificationError";

// The error of a refused request, as the interface shows it.
struct AccountError
{
    static constexpr const char* kDomain = "com.kolmarinth.accountError";

    std::string domain = kDomain;
    std::int32_t code = 0;
    // The server's text, what the user may do about it.
    std::wstring recoverySuggestion;
};

}  // namespace klgui::BuddyNotifications
