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
// The frame rate the camera reckons with is 25 / divisor.
constexpr int kCameraNominalFps = 25;
constexpr std::uint32_t kCameraUnlimitedFps = 26;
constexpr std::uint32_t kCameraDropReportMs = 10000;
// Bandwidth within this many bytes per second of the need counts as enough.
constexpr std::int64_t kCameraBandwidthSlack = 500;
constexpr int kCameraIgnoredFps = 4;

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

// The first entry of `rates` below (or above) `fps`; `current` when none.
int FirstRateBelow(std::initializer_list<int> rates, int fps, int current)
{
    for (const int rate : rates)
    {
        if (rate < fps)
        {
            return rate;
        }
    }
    return current;
}

int FirstRateAbove(std::initializer_list<int> rates, int fps, int current)
{
    for (const int rate : rates)
    {
        if (rate > fps)
        {
            return rate;
        }
    }
    return current;
}

int ClampToInt(std::uint32_t value)
{
    return static_cast<int>(std::min<std::uint32_t>(
        value, static_cast<std::uint32_t>(std::numeric_limits<int>::max())));
}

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

    std::shared_ptr<CVideoFrame> picture = frame;
    if (frame->GetPixelFormat() == KLC_MJPG)
    {
        // A converted picture that was cropped has the crop's geometry, not
        // the camera's: the next one is converted into a new frame.
        if (!m_convertedFrame || m_convertedFrame->GetWidth() != m_cameraFormat.width ||
            m_convertedFrame->GetHeight() != m_cameraFormat.height)
        {
            m_convertedFrame = std::make_shared<CVideoFrame>(KLC_YV12, 1);
        }
        if (!m_convertedFrame->ConvertFrom(*frame))
        {
            return;
        }
        picture = m_convertedFrame;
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

    if (m_qos.AreAllParticipantsDisconnected())
    {
        ++m_dropped;
        if (!m_dropping)
        {
            ++m_flips;
        }
        m_dropping = true;
        return;
    }
    if (m_dropping)
    {
        ++m_flips;
    }
    m_dropping = false;
    ++m_frameCounter;
    const std::uint32_t limit = std::max<std::uint32_t>(m_qos.GetFrameRateLimit(), 1);
    const std::uint32_t divisor =
        std::max<std::uint32_t>(static_cast<std::uint32_t>(std::max(m_frameDivisor.load(), 1)),
                                kCameraUnlimitedFps / limit);
    if (m_frameCounter % divisor != 0)
    {
        return;
    }

    if (!m_rateCheckStarted)
    {
        m_rateCheckStarted = true;
        m_rateCheckStart = now;
    }
    else if (m_frameCounter % (static_cast<std::uint32_t>(m_frameDivisor) * 50) == 0)
    {
        const std::uint32_t elapsed = now - m_rateCheckStart;
        m_rateCheckStart = now;
        const std::int64_t fps = m_currentFps;
        const bool rateKept = elapsed == 0 || fps - 2 <= 50000 / static_cast<std::int64_t>(elapsed);
        const bool loadKept = std::int64_t{m_meanEncodeMs} * fps >= Limits().encodeCpuMin;
        const bool bandwidthKept =
            std::llabs(std::int64_t{m_bandwidthEstimate} -
                       std::int64_t{m_frameSizeEstimate} * fps) <= kCameraBandwidthSlack;
        if (!(rateKept && loadKept && bandwidthKept))
        {
            OptimizeEncParameters(false);
        }
    }

    ReinitCodec();
    EncodeAndSend(picture);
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

void CCamera::SetCaptureSize(std::uint32_t encodeWidth)
{
    if (encodeWidth >= 480)
    {
        m_captureWidth = 640;
        m_captureHeight = 480;
        m_scaleMode = 1;
        return;
    }
    m_captureWidth = 320;
    m_captureHeight = 240;
    m_scaleMode = m_cameraFormat.width < 640 || m_cameraFormat.height < 480 ? 1 : 2;
}

int CCamera::ChooseFrameDivisor(int wantedFps)
{
    int best = 1;
    for (int i = 2; i <= 5; ++i)
    {
        if (std::abs(kCameraNominalFps / i - wantedFps) <
            std::abs(kCameraNominalFps / best - wantedFps))
        {
            best = i;
        }
    }
    return best;
}

void CCamera::OptimizeEncParameters(bool force)
{
    if (force)
    {
        m_reinitNeeded = true;
    }
    std::unique_lock<std::recursive_mutex> lock(m_parameterMutex, std::try_to_lock);
    if (!lock.owns_lock())
    {
        return;
    }
    const int fps = m_currentFps;
    int wanted = 0;
    std::uint32_t encodeWidth = 0;
    if (m_qos.IsAnyParticipantIgnored())
    {
        klhelper::Log(klhelper::LogFormat(L"Camera::OptimizeEncParameters: waiting for "
                                          L"participant, limiting framerate to %1% fps.") %
                          kCameraIgnoredFps,
                      klhelper::LogLevelInfo);
        m_targetWidth = 320;
        m_targetHeight = 240;
        wanted = kCameraIgnoredFps;
        encodeWidth = 320;
    }
    else
    {
        if (m_estimateCount >= 2)
        {
            const std::int64_t need = std::int64_t{m_frameSizeEstimate} * fps;
            const std::int64_t bandwidth = m_bandwidthEstimate;
            if (bandwidth < need - kCameraBandwidthSlack)
            {
                if (fps >= 10)
                {
                    m_fpsLimit = FirstRateBelow({25, 12, 8}, fps, m_fpsLimit);
                }
                else if (m_encoderFormat.width > 320 || m_encoderFormat.height > 240)
                {
                    m_targetWidth = 320;
                    m_targetHeight = 240;
                }
                else
                {
                    m_fpsLimit = FirstRateBelow({6, 5}, fps, m_fpsLimit);
                }
            }
            else if (bandwidth > need + kCameraBandwidthSlack)
            {
                if (fps >= 6)
                {
                    m_targetWidth = 640;
                    m_targetHeight = 480;
                    m_fpsLimit = FirstRateAbove({6, 8, 12, 25}, fps, m_fpsLimit);
                }
                else
                {
                    m_fpsLimit = FirstRateAbove({4, 5, 6}, fps, m_fpsLimit);
                }
            }
        }

        std::int32_t maxWidth = 0;
        std::int32_t maxHeight = 0;
        m_qos.GetMaxSize(maxWidth, maxHeight);
        if (maxWidth > 0 && maxHeight > 0 &&
            (static_cast<std::uint32_t>(maxWidth) < m_targetWidth ||
             static_cast<std::uint32_t>(maxHeight) < m_targetHeight))
        {
            m_targetWidth = static_cast<std::uint32_t>(maxWidth);
            m_targetHeight = static_cast<std::uint32_t>(maxHeight);
        }
        std::int32_t viewWidth = 0;
        std::int32_t viewHeight = 0;
        m_qos.GetViewSize(viewWidth, viewHeight);
        const bool targetSmaller = m_targetWidth < static_cast<std::uint32_t>(viewWidth) ||
                                   m_targetHeight < static_cast<std::uint32_t>(viewHeight);
        encodeWidth = targetSmaller ? m_targetWidth : static_cast<std::uint32_t>(viewWidth);
        encodeWidth &= ~15u;

        const int divisor =
            m_encodeMeasureCount >= 2 && fps * m_meanEncodeMs > Limits().encodeCpuMax
                ? m_frameDivisor + 1
                : std::max(m_frameDivisor - 1, 1);
        wanted = std::min(std::max(kCameraNominalFps / divisor, 4), m_fpsLimit);

        if (m_mode == kModeLowQuality)
        {
            wanted = std::min(std::max(wanted, 5), Limits().lowQualityFpsMax);
            encodeWidth = 320;
        }
        else if (m_mode == kModeHighQuality)
        {
            wanted = std::min(std::max(wanted, 12), static_cast<int>(kCameraUnlimitedFps));
            encodeWidth = 640;
        }
    }

    const int best = ChooseFrameDivisor(wanted);
    m_frameDivisor = best;
    if (kCameraNominalFps / best != m_currentFps)
    {
        m_currentFps = kCameraNominalFps / best;
        m_encodeMeasureCount = 0;
    }

    SetCaptureSize(encodeWidth);
    if (m_reinitNeeded || m_captureWidth != m_encoderFormat.width ||
        m_captureHeight != m_encoderFormat.height || m_scaleMode != m_encoderFormat.scaleDivisor)
    {
        m_reinitNeeded = true;
        m_encodeMeasureCount = 0;
    }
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

void CCamera::OnVideoAck(std::uint32_t /*sessionID*/,
                         const klhelper::ParticipantIdentifier& participant, std::uint32_t sequence)
{
    std::uint32_t bandwidth = static_cast<std::uint32_t>(std::max(m_bandwidthEstimate.load(), 0));
    std::uint32_t frameSize = static_cast<std::uint32_t>(std::max(m_frameSizeEstimate.load(), 0));
    if (m_qos.OnFrameAcknowledged(participant, sequence,
                                  static_cast<std::uint32_t>(m_frameDivisor.load()), bandwidth,
                                  frameSize))
    {
        m_bandwidthEstimate = ClampToInt(bandwidth);
        m_frameSizeEstimate = ClampToInt(frameSize);
        ++m_estimateCount;
    }
}

void CCamera::IgnoreParticipant(const klhelper::ParticipantIdentifier& participant, bool ignore)
{
    klhelper::Log(
        klhelper::LogFormat(L"Camera::IgnoreParticipant: participant %1% is %2% for sendahead.") %
            participant % (ignore ? L"ignored" : L"not ignored"),
        klhelper::LogLevelInfo);
    m_qos.SetIgnored(participant, ignore);
    OptimizeEncParameters(false);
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

CCamera::EncodingState CCamera::GetEncodingState() const
{
    EncodingState state;
    {
        std::lock_guard<std::recursive_mutex> lock(m_parameterMutex);
        state.captureWidth = m_captureWidth;
        state.captureHeight = m_captureHeight;
        state.scaleMode = m_scaleMode;
        state.encoderFormat = m_encoderFormat;
        state.fpsLimit = m_fpsLimit;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_encoderMutex);
        state.hasEncoder = m_encoder != nullptr;
    }
    state.frameDivisor = m_frameDivisor;
    state.currentFps = m_currentFps;
    state.reinitNeeded = m_reinitNeeded;
    state.sentSequence = m_sentSequence;
    return state;
}

}  // namespace klmultimedia
