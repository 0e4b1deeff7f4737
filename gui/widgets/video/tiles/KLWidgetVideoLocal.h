#pragma once

#include <memory>
#include <string>

#include "gui/widgets/video/tiles/KLWidgetVideoBase.h"

namespace klmultimedia
{
class CameraCapture;
class ICameraFrameProcessing;
}  // namespace klmultimedia

namespace klgui
{

class KLVideoFrame;
class KLWidgetVideoAudioAdapterOSX;
class KLWidgetVideoCameraPreview;

// The tile of the own camera: the local participant, the widget's audio
// adapter for its microphone and speaker buttons, and the shared camera
// capture with the device of "MultiMedia\VideoSrc\Mac" (an unknown device
// is logged, forgotten and the default one used) at the quality of
// "MultiMedia\RemoteVideoQuality" as they are when it is made (the box
// passes a new device on, VideoSourceChanged). A machine without a camera
// gives a tile without capture.
//
// While the capture does not send, the tile runs it exactly while the
// camera is active (the widget is expanded); a sending capture is left as
// it is. Its aspect ratio is the capture's while it sends, else 1. The
// capture's pictures reach the frame processor through the tile's preview,
// which keeps the newest one (heard as PreviewFrame) for the tile's view.
//
// Threads: the main thread, as every tile.
class KLWidgetVideoLocal : public KLWidgetVideoBase
{
public:
    static constexpr const char* kVideoSourceKey = "MultiMedia\\VideoSrc\\Mac";
    static constexpr const char* kVideoQualityKey = "MultiMedia\\RemoteVideoQuality";
    static constexpr const char* kUnknownSourceLog =
        "Video Widget: Source Index out of Bounds, using standard value";

    // None when the mediator is gone.
    static std::shared_ptr<KLWidgetVideoLocal> Create(
        std::weak_ptr<KLWidgetVideoMediator> mediator);
    ~KLWidgetVideoLocal() override;

    Kind GetKind() const override { return Kind::Local; }

    const std::shared_ptr<KLWidgetVideoAudioAdapterOSX>& GetVideoAudioAdapter() const
    {
        return m_videoAudioAdapter;
    }
    // None on a machine without camera.
    const std::shared_ptr<klmultimedia::CameraCapture>& GetCameraCapture() const
    {
        return m_cameraCapture;
    }
    bool IsCapturingAllowed() const { return m_capturingAllowed; }
    void SetCapturingAllowed(bool allowed);
    bool IsCameraActive() const { return m_cameraActive; }
    void SetCameraActive(bool active);
    unsigned GetCounter() const { return m_counter; }

    // The capture's sending (false without capture); a change is heard as
    // CameraSending and AspectRatio.
    bool IsCameraSending() const;
    void SetCameraSending(bool sending);
    // Whether the capture delivered its first picture.
    bool HasCapturedFirstFrame() const;
    // The capture's processor becomes the tile's preview in front of
    // `processor`.
    void SetFrameProcessor(std::shared_ptr<klmultimedia::ICameraFrameProcessing> processor);
    // The camera's newest picture; none before the first.
    const std::shared_ptr<KLVideoFrame>& GetPreviewFrame() const { return m_previewFrame; }
    void SetPreviewFrame(std::shared_ptr<KLVideoFrame> picture);
    void SetActiveDeviceWithUniqueID(const std::string& uniqueId);
    // Stops the capture (the widget closes).
    void StopCapture();

    int GetWidth() const override;
    int GetHeight() const override;
    float GetAspectRatio() const override;

    // The capture every own-camera tile of the process shares while one
    // lives; none on a machine without camera.
    static std::shared_ptr<klmultimedia::CameraCapture> SharedCameraCapture();

private:
    explicit KLWidgetVideoLocal(std::weak_ptr<KLWidgetVideoMediator> mediator,
                                klhelper::ParticipantIdentifier identifier);
    void StartCapture();

    std::shared_ptr<KLWidgetVideoAudioAdapterOSX> m_videoAudioAdapter;
    std::shared_ptr<klmultimedia::CameraCapture> m_cameraCapture;
    std::shared_ptr<KLWidgetVideoCameraPreview> m_preview;
    std::shared_ptr<KLVideoFrame> m_previewFrame;
    bool m_capturingAllowed = false;
    bool m_cameraActive = false;
    unsigned m_counter = 0;
};

}  // namespace klgui
