#include "app/mainwindow/TrayNotification.h"

#include "app/mainwindow/IMainWindow.h"
#include "core/logging/Logging.h"

namespace klgui
{

void TrayNotification::Show(const std::shared_ptr<TrayNotificationData>& data)
{
    if (!data || !GetMainWindow())
    {
        return;
    }
    // The main window has no notification windows yet: say so rather than
    // drop the notice quietly.
    klhelper::Log(klhelper::LogFormat(L"TrayNotification::Show: no notification windows; not "
                                      L"shown: %1%") %
                      data->text,
                  klhelper::LogLevelWarning);
}

}  // namespace klgui
