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

}  // namespace klgui
