#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/preferences/pages/PreferencesBaseViewController.h"

namespace klmultimedia
{
class CameraCapture;
}

namespace klplatform
{
class CameraHardware;
class PopUpView;
class TextView;
}  // namespace klplatform

class PreferencesObjectProperty;
class PreferencesVideoProperty;

namespace klgui
{

class KLVideoView;
class KLWidgetVideoCameraPreview;

// The Video page: the quality of the camera video and the camera, and
// below them the chosen camera's live picture ("Video" prints what it
// shows). While the page is shown the chosen camera runs at the chosen
// quality (a choice switches it at once; both are stored only on apply);
// hiding the page stops it. Without a camera the pop-up says so and nothing runs; a camera
// another program holds is not started, and "Camera note" below the rows
// says so, as it says why the stand-in camera is in use. A camera plugged
// in or out while the page lives updates the pop-up and the note; the
// camera edited there, once gone, gives way to the stored or default one.
// Main thread.
class PreferencesVideoViewController : public PreferencesBaseViewController
{
public:
    // `hardware` null: the machine's cameras.
    explicit PreferencesVideoViewController(std::shared_ptr<KLUserDefaults> defaults = nullptr,
                                            klplatform::CameraHardware* hardware = nullptr);
    ~PreferencesVideoViewController() override;

    std::string TabIdentifier() const override { return kPreferenceTabVideo; }
    void RegisterProperties() override;
    void TabDidShow() override;
    void TabDidHide() override;

    const klmultimedia::CameraCapture* CameraCapture() const { return m_cameraCapture.get(); }
    const std::shared_ptr<PreferencesObjectProperty>& VideoQualityProperty() const
    {
        return m_videoQualityProperty;
    }
    const std::shared_ptr<PreferencesVideoProperty>& VideoProperty() const
    {
        return m_videoProperty;
    }

private:
    // The capture follows the edited quality and camera.
    void UpdateCapture();
    // `busy`, else the stand-in's reason; hidden when both are empty.
    void ShowCameraNote(const std::string& busy);
    // The preview while the camera runs; hidden otherwise.
    void ShowPreview(bool running);

    klplatform::CameraHardware& Hardware() const;
    // The pop-up, the note and the capture after a camera came or went.
    void CamerasChanged();

    klplatform::CameraHardware* m_hardware;
    std::shared_ptr<PreferencesObjectProperty> m_videoQualityProperty;
    std::shared_ptr<PreferencesVideoProperty> m_videoProperty;
    std::unique_ptr<klmultimedia::CameraCapture> m_cameraCapture;
    std::shared_ptr<klplatform::PopUpView> m_qualityPopUp;
    std::shared_ptr<klplatform::PopUpView> m_cameraPopUp;
    std::shared_ptr<klplatform::TextView> m_cameraNote;
    // The hardware's notices come on its own thread; posted to the main
    // thread, each finds the page through this while it lives.
    std::shared_ptr<PreferencesVideoViewController*> m_alive;
    std::uint64_t m_camerasListener = 0;
    // The camera's picture, and what hands the capture's pictures to it on
    // the main thread while the page is shown.
    std::shared_ptr<KLVideoView> m_preview;
    std::shared_ptr<KLWidgetVideoCameraPreview> m_previewFeed;
};

}  // namespace klgui
