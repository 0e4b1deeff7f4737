#include "gui/preferences/pages/PreferencesVideoViewController.h"

#include <algorithm>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/preferences/pages/PreferenceRowView.h"
#include "gui/preferences/pages/PreferencesPageValues.h"
#include "gui/preferences/properties/PreferencesObjectProperty.h"
#include "gui/preferences/properties/PreferencesVideoProperty.h"
#include "gui/widgets/video/frame/KLVideoFrame.h"
#include "gui/widgets/video/frame/KLVideoView.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoCameraPreview.h"
#include "media/video/capture/CameraCapture.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/video/CameraChoice.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

// The qualities by their stored number: 0 and 1 both 640 × 480, 2 320 × 240.
const std::vector<std::string>& Qualities()
{
    static const std::vector<std::string> qualities = {
        LocalisedText(L"IDS_OPTIONS_VIDEO_QUALITY_AUTO"),
        LocalisedText(L"IDS_OPTIONS_VIDEO_QUALITY_HIGH"),
        LocalisedText(L"IDS_OPTIONS_VIDEO_QUALITY_LOW")};
    return qualities;
}

constexpr const char* kCameraNote = "Camera note";
// The preview at the low quality's size: room for the rows above it in the
// options window.
constexpr klplatform::WindowFrame kPreviewFrame = {0, 0, 320, 240};

}  // namespace

PreferencesVideoViewController::PreferencesVideoViewController(
    std::shared_ptr<KLUserDefaults> defaults, klplatform::CameraHardware* hardware)
    : PreferencesBaseViewController(LocalisedText(L"IDS_OPTIONS_TAB_VIDEO"), "preferences_video",
                                    std::move(defaults)),
      m_hardware(hardware)
{
    using namespace klshared::UserSettingsKeys;
    m_videoQualityProperty = std::make_shared<PreferencesObjectProperty>(
        MultiMedia_RemoteVideoQuality, PreferencesBaseProperty::kDefaultPriority, false,
        std::wstring(), SharedDefaults());
    m_videoProperty = std::make_shared<PreferencesVideoProperty>(MultiMedia_VideoSrc_Mac,
                                                                 SharedDefaults(), hardware);
    m_videoQualityProperty->AddObserver([this] { UpdateCapture(); });
    m_videoProperty->AddObserver([this] { UpdateCapture(); });
    m_alive = std::make_shared<PreferencesVideoViewController*>(this);
    const std::weak_ptr<PreferencesVideoViewController*> page = m_alive;
    m_camerasListener = Hardware().AddListener(
        [page](klplatform::CameraHardware::Change, const klplatform::CameraDeviceInfo&)
        {
            MainThreadPoster()(
                [page]
                {
                    if (const auto alive = page.lock())
                    {
                        (*alive)->CamerasChanged();
                    }
                });
        });
}

PreferencesVideoViewController::~PreferencesVideoViewController()
{
    Hardware().RemoveListener(m_camerasListener);
    m_alive.reset();
    m_cameraCapture.reset();
    m_previewFeed.reset();
}

void PreferencesVideoViewController::CamerasChanged()
{
    const auto& edited = m_videoProperty->PropertyValue();
    if (!edited || !Hardware().DeviceWithUniqueId(edited->uniqueId))
    {
        // Reload tells the page's rows and the capture.
        m_videoProperty->Reload();
        return;
    }
    // The same camera: the pop-up's list and the note are new.
    RefreshRows();
    UpdateCapture();
    if (!m_cameraCapture)
    {
        ShowCameraNote("");
    }
}

klplatform::CameraHardware& PreferencesVideoViewController::Hardware() const
{
    return m_hardware != nullptr ? *m_hardware : klplatform::CameraHardware::Instance();
}

void PreferencesVideoViewController::RegisterProperties()
{
    AddProperty(m_videoQualityProperty);
    AddProperty(m_videoProperty);
    const auto quality = m_videoQualityProperty;
    m_qualityPopUp =
        std::make_shared<klplatform::PopUpView>(LocalisedText(L"IDS_OPTIONS_VIDEO_QUALITY"));
    m_qualityPopUp->SetItems(Qualities());
    m_qualityPopUp->SetChoiceHandler(
        [quality](int index)
        { quality->SetPropertyValue(NumberLike(quality->PropertyValue(), index)); });
    const auto qualityPopUp = m_qualityPopUp;
    AddRow(quality, LocalisedText(L"IDS_OPTIONS_VIDEO_QUALITY"), qualityPopUp,
           [quality, qualityPopUp]
           {
               const std::int64_t number = WholeNumberOf(quality->PropertyValue());
               qualityPopUp->SetSelected(
                   number >= 0 && number < static_cast<std::int64_t>(Qualities().size())
                       ? static_cast<int>(number)
                       : -1);
           });

    const auto camera = m_videoProperty;
    m_cameraPopUp = std::make_shared<klplatform::PopUpView>(LocalisedText(L"IDS_OPTIONS_CAMERA"));
    const auto cameraPopUp = m_cameraPopUp;
    klplatform::CameraHardware* hardware = &Hardware();
    m_cameraPopUp->SetChoiceHandler(
        [camera, hardware](int index)
        {
            const auto devices = hardware->Devices();
            if (index >= 0 && static_cast<std::size_t>(index) < devices.size())
            {
                camera->SetPropertyValue(devices[static_cast<std::size_t>(index)]);
            }
        });
    AddRow(
        camera, LocalisedText(L"IDS_OPTIONS_CAMERA"), cameraPopUp,
        [this, camera, cameraPopUp, hardware]
        {
            std::vector<std::string> names;
            int selected = -1;
            for (const auto& device : hardware->Devices())
            {
                if (camera->PropertyValue() && device.uniqueId == camera->PropertyValue()->uniqueId)
                {
                    selected = static_cast<int>(names.size());
                }
                names.push_back(device.name);
            }
            if (names.empty())
            {
                cameraPopUp->SetItems({LocalisedText(L"IDS_OPTIONS_NO_CAMERA_CONNECTED")});
                cameraPopUp->SetSelected(0);
                cameraPopUp->SetEnabled(false);
                return;
            }
            cameraPopUp->SetItems(names);
            cameraPopUp->SetSelected(selected);
            // Enabled again once a camera is there, as the row's state has it.
            cameraPopUp->SetEnabled(camera->IsEnabled() && ControlsEnabled());
        });
    AddColonToLabels(*GetView());

    // Below the rows the camera's picture, shown while it runs.
    m_preview = KLVideoView::Create(kPreviewFrame);
    m_preview->SetHidden(true);
    GetView()->AddArranged(m_preview, klplatform::ViewAlignment::Leading);

    // Below the rows: why no camera of the machine shows (the stand-in in
    // use, or a camera another program holds); hidden while nothing is.
    m_cameraNote =
        std::make_shared<klplatform::TextView>(kCameraNote, "", klplatform::TextStyle::Caption);
    m_cameraNote->SetWraps(true);
    GetView()->AddArranged(m_cameraNote, klplatform::ViewAlignment::Fill);
    ShowCameraNote("");
}

void PreferencesVideoViewController::ShowCameraNote(const std::string& busy)
{
    if (!m_cameraNote)
    {
        return;  // before the page's rows are made
    }
    // Only the process's cameras have a stand-in to speak of.
    const std::string note = !busy.empty()           ? busy
                             : m_hardware == nullptr ? klplatform::StandInCameraReason()
                                                     : "";
    m_cameraNote->SetText(note);
    m_cameraNote->SetHidden(note.empty());
}

void PreferencesVideoViewController::TabDidShow()
{
    m_cameraCapture = std::make_unique<klmultimedia::CameraCapture>(Hardware());
    // Each picture the camera takes shows in the preview; the feed goes
    // with the capture, so a picture still on its way finds nobody.
    const std::weak_ptr<KLVideoView> preview = m_preview;
    m_previewFeed = KLWidgetVideoCameraPreview::Create(
        nullptr,
        [preview](std::shared_ptr<KLVideoFrame> picture)
        {
            if (const auto view = preview.lock(); view && picture)
            {
                view->NewFrame(*picture);
            }
        });
    m_cameraCapture->SetFrameProcessor(m_previewFeed);
    UpdateCapture();
}

void PreferencesVideoViewController::TabDidHide()
{
    // No camera runs for the page while its tab is hidden.
    m_cameraCapture.reset();
    m_previewFeed.reset();
    if (m_preview)
    {
        m_preview->SetHidden(true);
    }
}

void PreferencesVideoViewController::UpdateCapture()
{
    if (!m_cameraCapture)
    {
        return;
    }
    m_cameraCapture->SetQuality(
        static_cast<int>(WholeNumberOf(m_videoQualityProperty->PropertyValue())));
    const auto& device = m_videoProperty->PropertyValue();
    if (!device)
    {
        m_cameraCapture->Stop();
        ShowPreview(false);
        return;
    }
    const auto active = m_cameraCapture->ActiveDevice();
    if (!active || active->uniqueId != device->uniqueId)
    {
        m_cameraCapture->SetActiveDeviceWithUniqueID(device->uniqueId);
    }
    if (!m_cameraCapture->IsRunning())
    {
        // Another program's hold is said rather than left as a page
        // without a picture.
        if (Hardware().IsInUse(device->uniqueId))
        {
            ShowCameraNote(device->name + " is in use by another program");
            ShowPreview(false);
            return;
        }
        m_cameraCapture->Start();
    }
    ShowCameraNote("");
    ShowPreview(m_cameraCapture->IsRunning());
}

void PreferencesVideoViewController::ShowPreview(bool running)
{
    if (m_preview)
    {
        m_preview->SetHidden(!running);
    }
}

}  // namespace klgui
