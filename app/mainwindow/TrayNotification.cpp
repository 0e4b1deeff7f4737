/*
 * Collects the contents of a notification in a heap record through chained setters and passes it
 * to the main window. Show hands over the shared pointer itself, not a copy of the record, so a
 * setter called later on the same builder writes to the record that was already handed over.
 */
#include "app/mainwindow/TrayNotification.h"

#include "app/mainwindow/IMainWindow.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

constexpr int kBuilderKind = 2;

}  // namespace

TrayNotification::TrayNotification() : m_data(std::make_shared<TrayNotificationData>())
{
    m_data->kind = kBuilderKind;
    if (const auto settings = klshared::GetUserSettings())
    {
        const int timeout = settings->GetInt(klshared::UserSettingsKeys::BuddyNotificationTimeout);
        // The setting is signed and the field is not: without the test, -1 would become 4294967295
        // ms, about 49 days, instead of 0.
        m_data->timeoutMilliseconds = timeout > 0 ? static_cast<std::uint32_t>(timeout) : 0;
    }
}

TrayNotification& TrayNotification::SetText(const std::wstring& text)
{
    m_data->text = text;
    return *this;
}

TrayNotification& TrayNotification::SetSecondaryText(const std::wstring& text)
{
    m_data->infoTitle = text;
    return *this;
}

TrayNotification& TrayNotification::SetTimeout(std::uint32_t milliseconds)
{
    m_data->timeoutMilliseconds = milliseconds;
    return *this;
}

TrayNotification& TrayNotification::SetFlagAndState()
{
    // Adds its bit and keeps those already set, so flags 1 become 3; the state is overwritten.
    m_data->flags |= kFlagAndStateFlag;
    m_data->state = kFlagAndStateState;
    return *this;
}

void TrayNotification::Show() const
{
    Show(m_data);
}

void TrayNotification::Dismiss(std::uint32_t notificationId)
{
    if (const auto mainWindow = GetMainWindow())
    {
        mainWindow->DismissTrayNotification(notificationId);
    }
}

void TrayNotification::Show(const std::shared_ptr<TrayNotificationData>& data)
{
    const auto mainWindow = GetMainWindow();
    if (!data || !mainWindow)
    {
        return;
    }
    mainWindow->ShowTrayNotification(data);
}

}  // namespace klgui
