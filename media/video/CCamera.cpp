#include "media/video/CCamera.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <initializer_list>
#include <limits>
#include <vector>

#include "core/logging/Logging.h"
#include "core/measurement/MeasurementClock.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/session/MediaSessionCommands.h"
#include "media/audio/CMediaManager.h"
#include "media/video/CVideoFrame.h"
#include "media/video/CameraRates.h"
#include "media/video/codecs/IVideoCodec.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "session/channel/CPseudoSocket.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/endpoint/SessionMediaRouting.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klmultimedia
{

namespace
{
namespace keys = klshared::UserSettingsKeys;

constexpr std::uint32_t kCameraVideoChannel = 2;
// Video commands travel on the session's media channel.
constexpr std::uint32_t kCameraChannelFlags = 64;
constexpr std::uint32_t kCameraPartnerDestination = 1;
namespace videoframe = klshared::mediacommand::videoframe;
namespace videoreset = klshared::mediacommand::reset;
constexpr std::uint32_t kCameraRouting = klshared::mediacommand::kVideoRouting;
using camerarates::kCameraUnlimitedFps;
constexpr std::uint32_t kCameraDropReportMs = 10000;

std::mutex g_cameraMutex;
std::weak_ptr<CCamera> g_camera;
CCamera::IpcHandlerFactory g_ipcHandlerFactory;

int ReadCameraSetting(const wchar_t* key, int fallback)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return fallback;
    }
    try
    {
        return settings->GetInt(key);
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(klhelper::LogFormat(L"Camera: setting %1% not readable") % key,
                               error);
        return fallback;
    }
}

struct CameraFourCc
{
    std::uint32_t tag;
    PixelFormat code;
    std::uint32_t bitsPerPixel;  // 0: the caller's count
    std::int32_t planes;
    const wchar_t* log;
};

// Windows-style and Core Video tags of the same layouts.
constexpr CameraFourCc kCameraFourCcs[] = {
    {0x30323449, KLC_IYUV, 0, 3, L"Camera: Using FOURCC_IYUV!"},
    {0x56555949, KLC_IYUV, 0, 3, L"Camera: Using FOURCC_IYUV!"},
    {0x32315659, KLC_YV12, 0, 3, L"Camera: Using FOURCC_YV12!"},
    {0x32323456, KLC_YUY2, 16, 1, L"Camera: Using FOURCC_YUY2!"},
    {0x32595559, KLC_YUY2, 16, 1, L"Camera: Using FOURCC_YUY2!"},
    {0x564E5559, KLC_YUY2, 16, 1, L"Camera: Using FOURCC_YUY2!"},
    {0x56595559, KLC_YUY2, 16, 1, L"Camera: Using FOURCC_YUY2!"},
    {0x79757673, KLC_YUY2, 16, 1, L"Camera: Using FOURCC_YUY2!"},
    {0x32323459, KLC_UYVY, 16, 1, L"Camera: Warning! Using FOURCC_UYVY!"},
    {0x43594448, KLC_UYVY, 16, 1, L"Camera: Warning! Using FOURCC_UYVY!"},
    {0x564E5955, KLC_UYVY, 16, 1, L"Camera: Warning! Using FOURCC_UYVY!"},
    {0x59565955, KLC_UYVY, 16, 1, L"Camera: Warning! Using FOURCC_UYVY!"},
    {0x32767579, KLC_UYVY, 16, 1, L"Camera: Warning! Using FOURCC_UYVY!"},
    {0x42475241, KLC_RGB_32, 32, 1, L"Camera: Warning: Camera has 32 bpp RGB frames"},
    {0x47504A4D, KLC_MJPG, 12, 1, L"Camera: Warning! Using FOURCC_MJPG!"},
};

// The media services' camera: forwards to the camera while it lives, so
// that installing it does not keep the camera alive.
class CameraService : public ICamera
{
public:
    explicit CameraService(std::weak_ptr<CCamera> camera) : m_camera(std::move(camera)) {}

    void FrameAcknowledged(std::uint32_t sessionID,
                           const klhelper::ParticipantIdentifier& participant,
                           std::uint32_t frame) override
    {
        if (const auto camera = m_camera.lock())
        {
            camera->OnVideoAck(sessionID, participant, frame);
        }
    }
    void ReoptimizeEncoderParameters(bool reset) override
    {
        if (const auto camera = m_camera.lock())
        {
            camera->OptimizeEncParameters(reset);
        }
    }
    void SendEncoderParameters(const std::shared_ptr<klshared::CPseudoSocket>& socket) override
    {
        if (const auto camera = m_camera.lock())
        {
            camera->SendEncoderParameters(socket);
        }
    }

private:
    const std::weak_ptr<CCamera> m_camera;
};

}  // namespace

void CCamera::SetIpcHandlerFactory(IpcHandlerFactory factory)
{
    std::lock_guard<std::mutex> lock(g_cameraMutex);
    g_ipcHandlerFactory = std::move(factory);
}

std::shared_ptr<CCamera> CCamera::GetOrCreate(int mode, bool deviceAvailable,
                                              std::shared_ptr<klhelper::IMeasurementClock> clock)
{
    std::shared_ptr<CCamera> camera;
    {
        std::lock_guard<std::mutex> lock(g_cameraMutex);
        camera = g_camera.lock();
        if (!camera)
        {
            camera = std::make_shared<CCamera>(mode, deviceAvailable, std::move(clock));
            if (g_ipcHandlerFactory)
            {
                camera->m_ipcHandler = g_ipcHandlerFactory(camera);
            }
            camera->InstallAsService();
            g_camera = camera;
            return camera;
        }
    }
    // Outside the lock: a receiver of the event may ask for the camera.
    camera->PostFlags();
    return camera;
}

int CCamera::ConfiguredQualityMode()
{
    return ReadCameraSetting(keys::MultiMedia_RemoteVideoQuality, kModeAutomatic);
}

std::shared_ptr<CCamera> CCamera::GetInstance()
{
    std::lock_guard<std::mutex> lock(g_cameraMutex);
    return g_camera.lock();
}

const CCamera::ProcessLimits& CCamera::Limits()
{
    static const ProcessLimits limits = []
    {
        ProcessLimits read;
        read.encodeCpuMax = ReadCameraSetting(keys::MultiMedia_VideoEncodeCPU_MAX, 500);
        read.encodeCpuMin = ReadCameraSetting(keys::MultiMedia_VideoEncodeCPU_MIN, 300);
        read.lowQualityFpsMax = ReadCameraSetting(keys::MultiMedia_LQVideoEncodeFPS_MAX, 12);
        return read;
    }();
    return limits;
}

CCamera::CCamera(int mode, bool deviceAvailable, std::shared_ptr<klhelper::IMeasurementClock> clock)
    : m_clock(clock ? std::move(clock) : klhelper::CreateSystemMeasurementClock()),
      m_mediaManager(CMediaManager::GetInstance()),
      m_mode(mode),
      m_bandwidthEstimate(std::numeric_limits<int>::max()),
      m_qos(m_clock)
{
    Limits();
    m_lastFormatCode = 0;
    if (!deviceAvailable)
    {
        m_flags |= kFlagNoDevice;
    }
    m_flags |= kFlagCreated;
    PostFlags();
}

CCamera::~CCamera()
{
    Shutdown();
}

void CCamera::InstallAsService()
{
    m_service = std::make_shared<CameraService>(weak_from_this());
    MediaServices services = GetMediaServices();
    services.camera = m_service;
    SetMediaServices(services);
}

void CCamera::RemoveAsService()
{
    MediaServices services = GetMediaServices();
    if (m_service && services.camera == m_service)
    {
        services.camera.reset();
        SetMediaServices(services);
    }
}

void CCamera::PostFlags()
{
    CallbackDescriptor descriptor;
    descriptor.kind = CallbackDescriptor::KindCameraState;
    descriptor.intValue = m_flags;
    m_mediaManager->PostCallback(descriptor);
}

bool CCamera::IsReady() const
{
    return (m_flags & (kFlagCreated | kFlagBlocked)) == kFlagCreated;
}

bool CCamera::IsReadyForRecording() const
{
    return (m_flags & (kFlagCreated | kFlagBlocked | kFlagNotForRecording)) == kFlagCreated;
}

VideoFormat CCamera::GetCameraFormat() const
{
    std::lock_guard<std::recursive_mutex> lock(m_parameterMutex);
    return m_cameraFormat;
}

bool CCamera::SetVideoFormat(VideoFormat& format, std::uint32_t tag, std::uint32_t bitCount)
{
    if (tag == 0)
    {
        format.planeCount = 1;
        format.bitsPerPixel = bitCount;
        switch (bitCount)
        {
            case 32:
                format.pixelFormat = KLC_RGB_32;
                klhelper::Log(L"Camera: Warning: Camera has 32 bpp RGB frames",
                              klhelper::LogLevelInfo);
                return true;
            case 24:
                format.pixelFormat = KLC_RGB_24;
                return true;
            case 16:
                format.pixelFormat = KLC_RGB_16;
                klhelper::Log(L"Camera: Warning: Camera has 16 bpp RGB frames",
                              klhelper::LogLevelInfo);
                return true;
            default:
                format.pixelFormat = KLC_UNDEF;
                klhelper::Log(klhelper::LogFormat(
                                  L"Camera: rgb bit depth %1% of camera driver not supported.") %
                                  bitCount,
                              klhelper::LogLevelError);
                return false;
        }
    }
    for (const CameraFourCc& entry : kCameraFourCcs)
    {
        if (entry.tag == tag)
        {
            format.pixelFormat = entry.code;
            format.planeCount = entry.planes;
            format.bitsPerPixel = entry.bitsPerPixel != 0 ? entry.bitsPerPixel : bitCount;
            klhelper::Log(entry.log, klhelper::LogLevelInfo);
            return true;
        }
    }
    wchar_t text[96];
    std::swprintf(text, sizeof(text) / sizeof(text[0]),
                  L"Camera: Camera Image Format 0x%x, %d bpp not supported", tag,
                  static_cast<int>(bitCount));
    klhelper::Log(text, klhelper::LogLevelError);
    return false;
}

bool CCamera::CreateEncoderLocked(const VideoFormat& format)
{
    std::shared_ptr<IVideoCodec> encoder;
    std::shared_ptr<klhelper::BCommand> parameters;
    IVideoCodec::CreateEncoder(
        encoder, parameters,
        ReadCameraSetting(keys::MultiMedia_VideoCodec, IVideoCodec::kCodecTypeTheora), format);
    if (!encoder || !encoder->IsInitialised())
    {
        m_encoder.reset();
        return false;
    }
    m_encoder = std::move(encoder);
    m_encoderParameters = std::move(parameters);
    return true;
}

void CCamera::SetCaptureFormat(int width, int height, std::uint32_t pixelFormat,
                               std::uint32_t bitCount)
{
    if (width <= 0 || height <= 0)
    {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_parameterMutex);
        // The tag counts too: the same size in another layout would be read
        // with the old one.
        if (m_cameraFormatSet && m_cameraFormat.width == static_cast<std::uint32_t>(width) &&
            m_cameraFormat.height == static_cast<std::uint32_t>(height) && m_lastTag == pixelFormat)
        {
            return;
        }
    }
    std::lock_guard<std::recursive_mutex> managerLock(m_mediaManager->GetCameraMutex());
    m_mode = ConfiguredQualityMode();
    VideoFormat format;
    {
        std::lock_guard<std::recursive_mutex> lock(m_parameterMutex);
        format = m_cameraFormat;
    }
    format.width = static_cast<std::uint32_t>(width);
    format.height = static_cast<std::uint32_t>(height);
    SetVideoFormat(format, pixelFormat, bitCount);
    format.scaleDivisor = 1;
    {
        std::lock_guard<std::recursive_mutex> lock(m_parameterMutex);
        m_cameraFormat = format;
        m_cameraFormatSet = true;
        m_lastTag = pixelFormat;
        m_lastFormatCode = static_cast<std::uint32_t>(format.pixelFormat);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_encoderMutex);
        if (!CreateEncoderLocked(format))
        {
            klhelper::Log(
                klhelper::LogFormat(L"Camera: Could not create Codec %1%") %
                    ReadCameraSetting(keys::MultiMedia_VideoCodec, IVideoCodec::kCodecTypeTheora),
                klhelper::LogLevelError);
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_parameterMutex);
        m_encoderFormat = format;
    }
    m_reinitNeeded = true;
}

void CCamera::OnCapturedFrame(const std::shared_ptr<CVideoFrame>& frame)
{
    if (!frame)
    {
        return;
    }
    std::unique_lock<std::recursive_mutex> managerLock(m_mediaManager->GetCameraMutex(),
                                                       std::try_to_lock);
    if (!managerLock.owns_lock())
    {
        return;
    }
    m_frameArrived = true;
    {
        std::lock_guard<std::recursive_mutex> lock(m_encoderMutex);
        // Without the session directory the interface's sessions are not
        // there (start-up, shutdown): nobody to send to.
        if ((m_flags & (kFlagCreated | kFlagBlocked)) != kFlagCreated || !m_encoder ||
            !GetVoiceSessionDirectory())
        {
            return;
        }
    }

    const std::shared_ptr<CVideoFrame> picture = DecodedPicture(frame);
    if (!picture)
    {
        return;
    }
    VideoFormat encoderFormat;
    {
        std::lock_guard<std::recursive_mutex> lock(m_parameterMutex);
        encoderFormat = m_encoderFormat;
    }
    const std::uint32_t scale = encoderFormat.scaleDivisor == 2 ? 2 : 1;
    picture->Crop(encoderFormat.width * scale, encoderFormat.height * scale);

    // Delivered at once: the picture lies in the capture buffer, which is
    // valid only during this call.
    CallbackDescriptor preview;
    preview.kind = CallbackDescriptor::KindPreviewPicture;
    preview.payload = picture;
    m_mediaManager->DispatchCallback(preview);

    if (!CMediaManager::IsChannelActiveInAnySession(kCameraVideoChannel))
    {
        return;
    }
    ReinitCodec();
    const std::uint32_t now = m_clock->NowMilliseconds();
    ReportDrops(now);

    if (DropsWhileAllDisconnected())
    {
        return;
    }
    ++m_frameCounter;
    const std::uint32_t limit = std::max<std::uint32_t>(m_qos.GetFrameRateLimit(), 1);
    const std::uint32_t divisor =
        std::max<std::uint32_t>(static_cast<std::uint32_t>(std::max(m_frameDivisor.load(), 1)),
                                kCameraUnlimitedFps / limit);
    if (m_frameCounter % divisor != 0)
    {
        return;
    }

    CheckRateAndLoad(now);

    ReinitCodec();
    EncodeAndSend(picture);
}

std::shared_ptr<CVideoFrame> CCamera::DecodedPicture(const std::shared_ptr<CVideoFrame>& frame)
{
    if (frame->GetPixelFormat() != KLC_MJPG)
    {
        return frame;
    }
    // A converted picture that was cropped has the crop's geometry, not
    // the camera's: the next one is converted into a new frame.
    if (!m_convertedFrame || m_convertedFrame->GetWidth() != m_cameraFormat.width ||
        m_convertedFrame->GetHeight() != m_cameraFormat.height)
    {
        m_convertedFrame = std::make_shared<CVideoFrame>(KLC_YV12, 1);
    }
    if (!m_convertedFrame->ConvertFrom(*frame))
    {
        return nullptr;
    }
    return m_convertedFrame;
}

void CCamera::EncodeAndSend(const std::shared_ptr<CVideoFrame>& picture)
{
    klhelper::BCommand command(videoframe::kType, kCameraRouting);
    std::uint32_t size = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_encoderMutex);
        if (!m_encoder)
        {
            return;
        }
        const std::int64_t start = m_clock->NowMicroseconds();
        const std::shared_ptr<CVideoFrame> encoded = m_encoder->Process(picture);
        const std::int64_t took = m_clock->NowMicroseconds() - start;
        if (!encoded)
        {
            return;
        }
        const int countBefore = m_encodeCount;
        m_encodeTimeTotal += took;
        ++m_encodeCount;
        if (countBefore >= 75 / std::max(m_frameDivisor.load(), 1))
        {
            m_meanEncodeMs =
                static_cast<int>(m_encodeTimeTotal / (std::int64_t{m_encodeCount} * 1000));
            m_encodeTimeTotal = 0;
            m_encodeCount = 0;
            ++m_encodeMeasureCount;
        }
        size = encoded->GetBufferSize();
        if (size == 0)
        {
            return;
        }
        // The packet lies in the encoder's buffer until its next frame.
        command.AddParam(videoframe::kParamFrame, encoded->GetBuffer(),
                         static_cast<std::int32_t>(size));
    }
    command.AddParamUInt(videoframe::kParamSequence, m_sentSequence);
    const std::int64_t sent = m_clock->NowMicroseconds();
    m_qos.OnFrameSent(m_sentSequence, sent, size);
    SendToVideoSessions(command);
    ++m_sentSequence;
    m_sentFrames.Add(sent);
}

bool CCamera::DropsWhileAllDisconnected()
{
    if (m_qos.AreAllParticipantsDisconnected())
    {
        ++m_dropped;
        if (!m_dropping)
        {
            ++m_flips;
        }
        m_dropping = true;
        return true;
    }
    if (m_dropping)
    {
        ++m_flips;
    }
    m_dropping = false;
    return false;
}

void CCamera::ReportDrops(std::uint32_t now)
{
    if (!m_dropLogStarted)
    {
        m_dropLogStarted = true;
        m_lastDropLog = now;
        return;
    }
    // A period of nothing but drops has no flip, and is reported all the
    // same: that is when the report matters.
    if (now - m_lastDropLog < kCameraDropReportMs || (m_flips == 0 && m_dropped == 0))
    {
        return;
    }
    klhelper::Log(
        klhelper::LogFormat(
            L"Camera: currently %1%dropping frames, flips %2%, dropped %3% since %4% ms") %
            (m_dropping ? L"" : L"not ") % m_flips % m_dropped % kCameraDropReportMs,
        klhelper::LogLevelInfo);
    m_lastDropLog = now;
    m_flips = 0;
    m_dropped = 0;
}

void CCamera::ReinitCodec()
{
    if (!m_reinitNeeded.exchange(false))
    {
        return;
    }
    VideoFormat format;
    {
        std::lock_guard<std::recursive_mutex> lock(m_parameterMutex);
        if (m_encoderFormat.width == 0 || m_encoderFormat.height == 0)
        {
            klhelper::Log(klhelper::LogFormat(L"Camera: VideoFormat invalid  %1% x %2%") %
                              m_encoderFormat.width % m_encoderFormat.height,
                          klhelper::LogLevelError);
            return;
        }
        m_encoderFormat.width = m_captureWidth;
        m_encoderFormat.height = m_captureHeight;
        m_encoderFormat.scaleDivisor = m_scaleMode;
        format = m_encoderFormat;
    }
    std::shared_ptr<klhelper::BCommand> parameters;
    {
        std::lock_guard<std::recursive_mutex> lock(m_encoderMutex);
        if (!CreateEncoderLocked(format))
        {
            klhelper::Log(
                klhelper::LogFormat(L"Camera: Failed to reinitialize codec %1%") %
                    ReadCameraSetting(keys::MultiMedia_VideoCodec, IVideoCodec::kCodecTypeTheora),
                klhelper::LogLevelError);
            return;
        }
        parameters = m_encoderParameters;
    }
    if (parameters)
    {
        SendToVideoSessions(*parameters);
    }
}

void CCamera::SendEncoderParameters(const std::shared_ptr<klshared::CPseudoSocket>& socket)
{
    if (!socket)
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_encoderMutex);
    OptimizeEncParameters(true);
    if (m_encoderParameters)
    {
        klhelper::BCommand copy(*m_encoderParameters);
        socket->Send(copy, kCameraChannelFlags, kCameraPartnerDestination, nullptr, 0);
    }
}

void CCamera::SendToVideoSessions(const klhelper::BCommand& command)
{
    for (const auto& session : ListSessionsWithChannels(kCameraVideoChannel))
    {
        klgui::SendToSessionPartner(*session, command, kCameraChannelFlags);
    }
}

void CCamera::Shutdown()
{
    std::call_once(
        m_shutdown,
        [this]
        {
            klhelper::BCommand stopped(videoreset::kType, kCameraRouting);
            klhelper::AddParamUInt8(stopped, videoreset::kParamFlags, videoreset::kResetStopped);
            for (const auto& session : ListSessionsWithChannels(kCameraVideoChannel))
            {
                klgui::SendToSessionPartner(*session, stopped, kCameraChannelFlags);
                session->SetActiveAVChannels(session->GetRawActiveAVChannels() &
                                             ~kCameraVideoChannel);
            }
            {
                std::lock_guard<std::recursive_mutex> lock(m_encoderMutex);
                m_encoder.reset();
            }
            m_flags = 0;
            RemoveAsService();
            klhelper::Log(L"Camera: " + m_sentFrames.Describe(L"encoded"), klhelper::LogLevelInfo);
        });
}

}  // namespace klmultimedia
