#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/system/CRect.h"
#include "gui/widgets/base/IKLWidgetView.h"
#include "gui/widgets/base/WidgetBaseViewController.h"
#include "settings/records/TQualitySettingsStruct.h"

namespace klplatform
{
class ButtonView;
class PopUpView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class ApplicationSelection;
class BackMonitorPicture;
class KLWidgetBackMonitorMediator;

// The back monitor's box: the picture of this computer's screen as the
// participants see it, scaled into the box's width; the monitor pop-up
// ("Monitor": each monitor and the application selection); the buttons
// "Stop" and "Pause" (or "Resume") of the screen sending; the lines
// "Sending", "Quality" and "Recording"; and the header menu of wallpaper,
// quality mode and recording. `snapshot` writes the picture as PNG.
//
// It follows the user settings "Current_Monitor" and
// "Current_Session_State" (their changes are posted to the main thread).
//
// Threads: the main thread.
class KLWidgetBackmonitorViewController : public WidgetBaseViewController
{
public:
    static constexpr const char* kViewName = "KLWidgetBackmonitorView";
    // Below the picture: the pop-up, the buttons and three lines.
    static constexpr double kControlsHeight = 140;
    // The picture 16:9 in the box's width, the controls below it.
    static constexpr CSize kContentSize{240, 135 + static_cast<int>(kControlsHeight)};
    static constexpr const char* kMonitorPopUp = "Monitor";
    static constexpr const char* kStopButton = "Stop";
    static constexpr const char* kPauseButton = "Pause";
    static constexpr const char* kResumeButton = "Resume";
    static constexpr const char* kSendingLabel = "Sending";
    static constexpr const char* kQualityLabel = "Quality";
    static constexpr const char* kRecordingLabel = "Recording";
    static constexpr const char* kShowWindowNotification = "WidgetShowWindowNotification";
    static constexpr const char* kMonitorInfoChangedNotification = "MonitorInfoChangedNotification";
    // The header menu's entries.
    enum MenuIdentifier : std::uint32_t
    {
        kMenuWallpaper = 1,
        kMenuQualityAuto = 2,
        kMenuQualitySpeed = 3,
        kMenuQualityBest = 4,
        kMenuQualityCustom = 5,
        kMenuCustomDialog = 6,
        kMenuRecordStart = 7,
        kMenuRecordPause = 8,
        kMenuRecordStop = 9
    };

    KLWidgetBackmonitorViewController(std::weak_ptr<KLWidgetMediator> mediator, bool resizable,
                                      bool expanded);
    ~KLWidgetBackmonitorViewController() override;

    // The header menu, the quality read anew from the sessions first.
    std::vector<WidgetMenuEntry> WidgetMenuItems();
    void MenuItemSelection(std::uint32_t identifier);

    // The pop-up's choice by tag (a monitor, or the application entry).
    void HandleMenuSelection(int tag);
    void SelectApplication();
    bool IsApplicationSelectionRunning() const;
    void StopButtonPressed();
    void PlayPauseButtonPressed();

    // The mediator's news: a rectangle of the picture to draw again, the
    // recorder's state, the picture's format (`sizeChanged`: its size).
    void SetNeedsDisplayInRect(const CRect& rect);
    void RecordingChanged();
    void ImageFormatChanged(bool sizeChanged);
    void MonitorsChanged();
    // The box's height follows its width and the picture's aspect.
    void UpdateWidgetSize() override;

    // The custom quality dialog over the sessions' record; its confirmed
    // record is kept, its three options written to the user settings
    // "Custom_UseHooks", "Custom_UseAeroGlass" and
    // "Custom_DisableGuiAnimations", and pushed.
    void ShowCustomSettingsDialog();
    void CustomSettingsClosed(const klshared::TQualitySettingsStruct& settings);

    const klshared::TQualitySettingsStruct& GetQualitySettings() const { return m_quality; }

protected:
    void BuildContent(klplatform::HeadlessWindow& window) override;

private:
    struct Observation;

    std::shared_ptr<KLWidgetBackMonitorMediator> MediatorBackmonitor() const;
    void UpdateMenuForButton();
    void SessionStateChanged(int state);
    void RefreshLines();
    double AspectRatio() const;

    klshared::TQualitySettingsStruct m_quality;
    std::unique_ptr<ApplicationSelection> m_applicationSelection;
    std::unique_ptr<Observation> m_observation;
    std::shared_ptr<BackMonitorPicture> m_picture;
    std::shared_ptr<klplatform::PopUpView> m_popup;
    std::shared_ptr<klplatform::ButtonView> m_stopButton;
    std::shared_ptr<klplatform::ButtonView> m_playPauseButton;
    std::shared_ptr<klplatform::TextView> m_sendingLine;
    std::shared_ptr<klplatform::TextView> m_qualityLine;
    std::shared_ptr<klplatform::TextView> m_recordingLine;
    // The pop-up's tags in item order.
    std::vector<int> m_popupTags;
    int m_selectedMonitorTag = 0;
    int m_stopButtonState = 0;
    int m_playPauseButtonState = 0;
    double m_lastContentWidth = 0;
};

}  // namespace klgui
