#include "gui/client/window/quality/BackMonitorQualityDialog.h"

#include <memory>
#include <utility>

#include "app/events/NotificationCenter.h"
#include "gui/client/window/quality/CustomSettingsController.h"
#include "gui/client/window/quality/DisplayQualitySettings.h"

namespace klgui
{
namespace back_monitor_quality_dialog
{

// The dialog still open and its observation of the OK notice.
struct OpenDialog
{
    std::shared_ptr<CustomSettingsController> dialog;
    NotificationCenter::ObserverId observer = 0;
};

// Never destroyed: a dialog still held at exit is not ended after the
// window layer has gone.
OpenDialog& Current()
{
    static OpenDialog* const open = new OpenDialog();
    return *open;
}

void Drop()
{
    OpenDialog& open = Current();
    if (open.observer != 0)
    {
        NotificationCenter::DefaultCenter().RemoveObserver(open.observer);
    }
    if (open.dialog)
    {
        open.dialog->Close();
    }
    open = {};
}

}  // namespace back_monitor_quality_dialog

void ShowBackMonitorQualityDialog(
    const klshared::TQualitySettingsStruct& settings,
    std::function<void(const klshared::TQualitySettingsStruct&)> closed)
{
    back_monitor_quality_dialog::Drop();
    auto dialog = std::make_shared<CustomSettingsController>();
    dialog->SetDisplayQualitySettings(DisplayQualitySettings(settings));
    dialog->SetRemoteWindows(false);
    dialog->AwakeFromNib();
    const std::weak_ptr<CustomSettingsController> weak = dialog;
    back_monitor_quality_dialog::OpenDialog& open = back_monitor_quality_dialog::Current();
    open.dialog = dialog;
    // The notice names no dialog: only the one opened here answers it.
    open.observer = NotificationCenter::DefaultCenter().AddObserver(
        kQualitySettingsChangedNotification,
        [weak, closed = std::move(closed)](const Notification&)
        {
            const auto live = weak.lock();
            if (!live || back_monitor_quality_dialog::Current().dialog != live ||
                back_monitor_quality_dialog::Current().observer == 0)
            {
                return;
            }
            const klshared::TQualitySettingsStruct edited =
                live->GetDisplayQualitySettings()->QualitySettings();
            // An observer may remove itself while it is called. The dialog
            // stays held: it is still ending (this notice comes from its
            // OK), and the next dialog lets it go.
            NotificationCenter::ObserverId& observer =
                back_monitor_quality_dialog::Current().observer;
            NotificationCenter::DefaultCenter().RemoveObserver(observer);
            observer = 0;
            if (closed)
            {
                closed(edited);
            }
        });
    dialog->ShowWindow();
}

}  // namespace klgui
