#include "gui/widgets/video/tiles/KLWidgetVideoLocal.h"

#include <mutex>
#include <utility>

#include "core/bytes/PropertyValue.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/video/KLWidgetVideoMediator.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoCameraPreview.h"
#include "media/video/capture/CameraCapture.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace video_local_tile
{

std::wstring ReadVideoSource()
{
    const auto settings = klshared::GetUserSettings();
    try
    {
        return settings ? settings->GetString(klshared::UserSettingsKeys::MultiMedia_VideoSrc_Mac)
                        : std::wstring();
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(L"Video Widget: the video source is not readable", error);
        return {};
    }
}

void ForgetVideoSource()
{
    if (const auto settings = klshared::GetUserSettings())
    {
        settings->SetProperty(klshared::UserSettingsKeys::MultiMedia_VideoSrc_Mac,
                              klhelper::PropertyValue(std::wstring()), false,
                              klhelper::ChangedByLogic);
    }
}

int ReadVideoQuality()
{
    const auto settings = klshared::GetUserSettings();
    try
    {
        return settings
                   ? settings->GetInt(klshared::UserSettingsKeys::MultiMedia_RemoteVideoQuality)
                   : 0;
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(L"Video Widget: the video quality is not readable", error);
        return 0;
    }
}

}  // namespace video_local_tile

using namespace video_local_tile;

std::shared_ptr<klmultimedia::CameraCapture> KLWidgetVideoLocal::SharedCameraCapture()
{
    static std::mutex mutex;
    static std::weak_ptr<klmultimedia::CameraCapture> shared;
    const std::lock_guard<std::mutex> lock(mutex);
    auto capture = shared.lock();
    if (!capture)
    {
        capture =
            std::shared_ptr<klmultimedia::CameraCapture>(klmultimedia::CameraCapture::Create());
        shared = capture;
    }
    return capture;
}

std::shared_ptr<KLWidgetVideoLocal> KLWidgetVideoLocal::Create(
    std::weak_ptr<KLWidgetVideoMediator> mediator)
{
    const auto strongMediator = mediator.lock();
    if (!strongMediator)
    {
        return nullptr;
    }
    std::shared_ptr<KLWidgetVideoLocal> local(
        new KLWidgetVideoLocal(mediator, strongMediator->LocalParticipantIdentifier()));
    local->m_videoAudioAdapter = strongMediator->NewVideoAudioAdapter();
    local->StartCapture();
    local->Start();
    local->MeetingPropertiesDidChange();
    return local;
}

KLWidgetVideoLocal::KLWidgetVideoLocal(std::weak_ptr<KLWidgetVideoMediator> mediator,
                                       klhelper::ParticipantIdentifier identifier)
    : KLWidgetVideoBase(std::move(mediator), identifier, true)
{
}

KLWidgetVideoLocal::~KLWidgetVideoLocal() = default;

void KLWidgetVideoLocal::StartCapture()
{
    if (klmultimedia::CameraCapture::NumberOfDevices() == 0)
    {
        return;
    }
    std::string device = klhelper::WStringToUtf8(ReadVideoSource());
    if (!klmultimedia::CameraCapture::IsDeviceAvailable(device))
    {
        klhelper::Log(klhelper::Utf8ToWString(kUnknownSourceLog), klhelper::LogLevelInfo);
        ForgetVideoSource();
    }
    m_cameraCapture = SharedCameraCapture();
    m_cameraCapture->SetActiveDeviceWithUniqueID(device);
    m_cameraCapture->SetQuality(ReadVideoQuality());
}

void KLWidgetVideoLocal::SetCapturingAllowed(bool allowed)
{
    if (allowed != m_capturingAllowed)
    {
        m_capturingAllowed = allowed;
        Changed(KLWidgetVideoProperty::CapturingAllowed);
    }
}

void KLWidgetVideoLocal::SetCameraActive(bool active)
{
    if (active == m_cameraActive)
    {
        return;
    }
    m_cameraActive = active;
    // A sending capture runs for the partners: the box's state leaves it.
    if (m_cameraCapture && !m_cameraCapture->IsSending())
    {
        if (active)
        {
            m_cameraCapture->Start();
        }
        else
        {
            m_cameraCapture->Stop();
        }
    }
    Changed(KLWidgetVideoProperty::CameraActive);
}

bool KLWidgetVideoLocal::IsCameraSending() const
{
    return m_cameraCapture && m_cameraCapture->IsSending();
}

void KLWidgetVideoLocal::SetCameraSending(bool sending)
{
    if (!m_cameraCapture || sending == m_cameraCapture->IsSending())
    {
        return;
    }
    m_cameraCapture->SetSending(sending);
    if (!sending && !m_cameraActive)
    {
        m_cameraCapture->Stop();
    }
    Changed(KLWidgetVideoProperty::CameraSending);
    Changed(KLWidgetVideoProperty::AspectRatio);
}

bool KLWidgetVideoLocal::HasCapturedFirstFrame() const
{
    return m_cameraCapture && m_cameraCapture->CapturedFirstFrame();
}

void KLWidgetVideoLocal::SetFrameProcessor(
    std::shared_ptr<klmultimedia::ICameraFrameProcessing> processor)
{
    if (!m_cameraCapture)
    {
        return;
    }
    const std::weak_ptr<KLWidgetVideoBase> weakSelf = weak_from_this();
    m_preview = KLWidgetVideoCameraPreview::Create(
        std::move(processor),
        [weakSelf](std::shared_ptr<KLVideoFrame> picture)
        {
            if (const auto self = std::static_pointer_cast<KLWidgetVideoLocal>(weakSelf.lock()))
            {
                self->SetPreviewFrame(std::move(picture));
            }
        });
    m_cameraCapture->SetFrameProcessor(m_preview);
}

void KLWidgetVideoLocal::SetPreviewFrame(std::shared_ptr<KLVideoFrame> picture)
{
    m_previewFrame = std::move(picture);
    Changed(KLWidgetVideoProperty::PreviewFrame);
}

void KLWidgetVideoLocal::SetActiveDeviceWithUniqueID(const std::string& uniqueId)
{
    if (m_cameraCapture)
    {
        m_cameraCapture->SetActiveDeviceWithUniqueID(uniqueId);
        Changed(KLWidgetVideoProperty::AspectRatio);
    }
}

void KLWidgetVideoLocal::StopCapture()
{
    if (m_cameraCapture)
    {
        const bool wasSending = m_cameraCapture->IsSending();
        m_cameraCapture->SetSending(false);
        m_cameraCapture->Stop();
        if (wasSending)
        {
            Changed(KLWidgetVideoProperty::CameraSending);
        }
    }
}

int KLWidgetVideoLocal::GetWidth() const
{
    return m_cameraCapture ? m_cameraCapture->Width() : 0;
}

int KLWidgetVideoLocal::GetHeight() const
{
    return m_cameraCapture ? m_cameraCapture->Height() : 0;
}

float KLWidgetVideoLocal::GetAspectRatio() const
{
    return IsCameraSending() ? KLWidgetVideoBase::GetAspectRatio() : 1.0f;
}

}  // namespace klgui
