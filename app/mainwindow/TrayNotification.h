#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace klgui
{

// One notification of the interface as the main window shows it (a small
// window at the top right). Its owner may keep the record and change it
// for a shown notification to be updated in place; the fields are not
// locked, so an owner that changes them from several threads guards them.
struct TrayNotificationData
{
    // The notify ID the main window gave it; 0 until shown. Shown again with
    // flag bit 0, the record updates the window that shows this ID.
    std::uint32_t identifier = 0;
    std::wstring text;
    // The notice's title (the builder's secondary text); the product's
    // title when empty.
    std::wstring infoTitle;
    std::wstring detailText;
    // Milliseconds the notice stays; 0 keeps it until it is closed.
    std::uint32_t timeoutMilliseconds = 0;
    // Bit values or-ed.
    std::uint32_t flags = 0;
    int kind = 0;
    // 1 in progress (with a progress indicator), 2 ended, 3 failed.
    int state = 0;
    int progress = 0;
    bool extraFlag = false;
    // 2: the sender's account picture, from the account and the address.
    int iconType = 1;
    std::uint32_t accountId = 0;
    std::string accountPictureURL;
    // Called when the user closes the notification.
    std::function<void()> closeHandler;
    // Called when the user clicks it.
    std::function<void()> clickHandler;
};

// Builds a notice and hands it to the main window's logic; the setters chain.
// Any thread; one builder is used by one thread at a time.
class TrayNotification
{
public:
    // Bit value added by SetFlagAndState, and the state it sets.
    static constexpr std::uint32_t kFlagAndStateFlag = 2;
    static constexpr int kFlagAndStateState = 3;

    // A record of kind 2 with the time-out of the "BuddyNotificationTimeout"
    // setting (none without settings).
    TrayNotification();

    TrayNotification& SetText(const std::wstring& text);
    TrayNotification& SetSecondaryText(const std::wstring& text);
    TrayNotification& SetTimeout(std::uint32_t milliseconds);
    TrayNotification& SetFlagAndState();
    const std::shared_ptr<TrayNotificationData>& GetData() const { return m_data; }

    // Shows the record (below); nothing without a main window.
    void Show() const;
    // Closes the notices of that notify ID; nothing without a main window.
    static void Dismiss(std::uint32_t notificationId);

    // Hands the record to the main window, which shows it or updates the
    // notification already shown for the same record; nothing without a
    // main window. Any thread.
    static void Show(const std::shared_ptr<TrayNotificationData>& data);

private:
    std::shared_ptr<TrayNotificationData> m_data;
};

}  // namespace klgui
