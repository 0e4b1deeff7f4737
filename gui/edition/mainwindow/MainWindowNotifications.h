#pragma once

// The notifications between the main-window logic, its bridge and the main
// window's controller (posted on the default notification centre). Those
// that carry an object hold it under kNotificationObjectKey as std::wstring.
namespace klgui
{

inline constexpr const char* kNotificationObjectKey = "object";

inline constexpr const char* kMainWindowPasswordDidUpdateNotification =
    "MainWindowPasswordDidUpdateNotification";
inline constexpr const char* kMainWindowIdDidUpdateNotification =
    "MainWindowIdDidUpdateNotification";
inline constexpr const char* kMainWindowSaveWindowStateNotification =
    "MainWindowSaveWindowStateNotification";
inline constexpr const char* kMainWindowUpdatePasswordNotification =
    "MainWindowUpdatePasswordNotification";
inline constexpr const char* kMainWindowEnableControlsNotification =
    "MainWindowEnableControlsNotification";
inline constexpr const char* kAutoUpdateNewUpdateAvailableNotification =
    "KLAutoUpdateNewUpdateAvailableNotification";
inline constexpr const char* kAutoUpdateShowUpdateNotification =
    "KLAutoUpdateShowUpdateNotification";
inline constexpr const char* kMainWindowEnableChatNotification = "MainWindowEnableChatNotification";
inline constexpr const char* kMainWindowDisableChatNotification =
    "MainWindowDisableChatNotification";
// Their user info: the partner ID text (std::wstring) and the connection
// mode (std::uint32_t).
inline constexpr const char* kMainWindowAddMostRecentlyUsedItemRemoteControlNotification =
    "MainWindowAddMostRecentlyUsedItemRemoteControlNotification";
inline constexpr const char* kMainWindowAddMostRecentlyUsedItemMeetingNotification =
    "MainWindowAddMostRecentlyUsedItemMeetingNotification";
inline constexpr const char* kMainWindowAddMostRecentlyUsedItemNotificationIdKey =
    "MainWindowAddMostRecentlyUsedItemNotificationIdKey";
inline constexpr const char* kMainWindowAddMostRecentlyUsedItemNotificationModeKey =
    "MainWindowAddMostRecentlyUsedItemNotificationModeKey";

}  // namespace klgui
