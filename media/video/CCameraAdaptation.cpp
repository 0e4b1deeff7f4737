// The camera's adaptation: frame rate, capture size and encoder size chosen
// for the partners' acknowledgements, the measured bandwidth and encoding
// time and the user's quality mode.
#include "media/video/CCamera.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <initializer_list>
#include <limits>
#include <vector>

#include "core/logging/Logging.h"

#include "media/video/CameraRates.h"

namespace klmultimedia
{

namespace
{

using camerarates::kCameraNominalFps;
using camerarates::kCameraUnlimitedFps;

// Bandwidth within this many bytes per second of the need counts as enough.
constexpr std::int64_t kCameraBandwidthSlack = 500;
constexpr int kCameraIgnoredFps = 4;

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

}  // namespace

void CCamera::CheckRateAndLoad(std::uint32_t now)
{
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

void CCamera::AdaptToBandwidth(int fps)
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

std::uint32_t CCamera::EncodeWidthForPartners()
{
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
    std::uint32_t encodeWidth =
        targetSmaller ? m_targetWidth : static_cast<std::uint32_t>(viewWidth);
    encodeWidth &= ~15u;
    return encodeWidth;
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
            AdaptToBandwidth(fps);
        }
        encodeWidth = EncodeWidthForPartners();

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
