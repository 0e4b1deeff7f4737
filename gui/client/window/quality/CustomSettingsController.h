#pragma once

#include <memory>

#include "gui/client/window/quality/DisplayQualitySettings.h"
#include "gui/mainwindow/dialogs/DialogBaseWindowController.h"
#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{

// The posted name when the dialog, opened as a plain window, ends with OK.
inline constexpr const char* kQualitySettingsChangedNotification = "QualitySettingsChanged";

// The custom-quality dialog: colour depth, lossy quality and the partner's
// options (check boxes), edited on a copy of the settings it was given. The options that
// only a Windows partner knows (hooks, glass effects) show only when the
// partner runs Windows; otherwise the window is 200 points high. The
// quality field is usable at 16 and 32 bits per pixel only. Main thread.
class CustomSettingsController : public DialogBaseWindowController
{
public:
    static constexpr double kWidth = 420;
    static constexpr double kHeight = 330;
    static constexpr double kHeightWithoutWindowsOptions = 200;

    CustomSettingsController();

    // Stores a copy; the dialog edits its own object.
    void SetDisplayQualitySettings(const DisplayQualitySettings& settings);
    const std::shared_ptr<DisplayQualitySettings>& GetDisplayQualitySettings() const
    {
        return m_settings;
    }
    void SetRemoteWindows(bool remoteWindows) { m_remoteWindows = remoteWindows; }
    bool IsRemoteWindows() const { return m_remoteWindows; }

    // The window's views are built: the base's steps, then the height for
    // the partner's system, centred.
    void AwakeFromNib();

    // Announces the change (a plain window only), then ends as the base.
    void CloseDialogOK() override;

private:
    void ShowContent();

    std::shared_ptr<DisplayQualitySettings> m_settings = std::make_shared<DisplayQualitySettings>();
    bool m_remoteWindows = false;
    std::shared_ptr<klplatform::CheckBoxView> m_wallpaperBox;
    std::shared_ptr<klplatform::CheckBoxView> m_animationsBox;
    std::shared_ptr<klplatform::CheckBoxView> m_videoCodecBox;
    std::shared_ptr<klplatform::CheckBoxView> m_hooksBox;
    std::shared_ptr<klplatform::CheckBoxView> m_aeroBox;
};

}  // namespace klgui
