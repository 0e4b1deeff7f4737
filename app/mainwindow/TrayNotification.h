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
    // The notify ID the main window gave it; 0 until shown.
    std::uint64_t identifier = 0;
    std::wstring text;
    std::wstring infoTitle;
    std::wstring secondaryText;
    std::wstring detailText;
    // Milliseconds; 0 means the notification code's default.
    std::uint32_t timeoutMilliseconds = 0;
    // Bit values or-ed.
    std::uint32_t flags = 0;
    int kind = 0;
    // 1 in progress (with a progress indicator), 2 ended, 3 failed.
    int state = 0;
    int progress = 0;
    bool extraFlag = false;
    int iconType = 1;
    // Called when the user closes the notification.
    std::function<void()> closeHandler;
    // Called when the user clicks it.
    std::function<void()> clickHandler;
};

class TrayNotification
{
public:
    // Hands the record to the main window, which shows it or updates the
    // notification already shown for the same record; nothing without a
    // main window. Any thread.
    static void Show(const std::shared_ptr<TrayNotificationData>& data);
};

}  // namespace klgui
