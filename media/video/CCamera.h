#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/identity/ParticipantIdentifier.h"
#include "media/statistics/FrameRateCount.h"
#include "media/video/CAudioVideoQoS.h"
#include "media/video/VideoFormat.h"
#include "session/media/SessionMedia.h"

namespace klhelper
{
class BCommand;
class IMeasurementClock;
}  // namespace klhelper

namespace klshared
{
class CPseudoSocket;
}

namespace klmultimedia
{

class CMediaManager;
class CVideoFrame;
class IVideoCodec;

// The own camera video of meetings and sessions: takes each captured frame,
// crops or converts it, shows it locally (media event 258), thins the frame
// rate by the partners' acknowledgements, encodes what is left and sends it
// as video frame commands (type 44) to every session whose video channel is
// active. Frame rate, capture size and encoder size follow the quality
// tracker's measurements, the measured encoding time and the user's quality
// mode (OptimizeEncParameters).
//
// One camera per process (GetOrCreate); it lives while the video widget or
// a session holds it, and its end tells every session with active video
// that the video stopped. While it lives, the sessions reach it through the
// media services' camera seam, which holds it weakly.
//
// Threads: frames arrive on the capture thread, acknowledgements and status
// on the sessions' threads, IgnoreParticipant on the IPC thread. A frame
// that meets the media manager's camera lock busy is skipped, an adaptation
// that meets the parameter lock busy is skipped; the encoder and its
// parameters command are guarded by their own lock. Nothing calls back into
// the caller.
class CCamera : public std::enable_shared_from_this<CCamera>
{
public:
    // Bits of the state flags (media event 260). Frames are used only while
    // "created" is set and "blocked" is clear; who sets "blocked" and "not
    // for recording" is not the camera's business, it only reads them.
    static constexpr int kFlagCreated = 1;
    static constexpr int kFlagBlocked = 2;
    static constexpr int kFlagNoDevice = 4;
    static constexpr int kFlagNotForRecording = 128;

    // Quality modes ("MultiMedia\RemoteVideoQuality").
    static constexpr int kModeAutomatic = 0;
    static constexpr int kModeHighQuality = 1;
    static constexpr int kModeLowQuality = 2;

    // The layer above makes the camera's receiver of IPC commands (the
    // participants to set aside for send-ahead) and hands back an opaque
    // holder that the camera keeps for its life. Installed once at start-up;
    // an empty one uninstalls.
    using IpcHandlerFactory = std::function<std::shared_ptr<void>(const std::shared_ptr<CCamera>&)>;
    static void SetIpcHandlerFactory(IpcHandlerFactory factory);

    // The process-wide camera, made in `mode` when none lives. An existing
    // one announces its flags again (event 260). `clock` serves a new camera
    // only (the system clock when empty); `deviceAvailable` is what the
    // capture source reports.
    static std::shared_ptr<CCamera> GetOrCreate(
        int mode, bool deviceAvailable = true,
        std::shared_ptr<klhelper::IMeasurementClock> clock = nullptr);
    // The camera when one lives, else empty.
    static std::shared_ptr<CCamera> GetInstance();
    // The quality mode the user chose ("MultiMedia\RemoteVideoQuality"),
    // automatic when it cannot be read.
    static int ConfiguredQualityMode();

    // Use GetOrCreate; public for make_shared.
    CCamera(int mode, bool deviceAvailable, std::shared_ptr<klhelper::IMeasurementClock> clock);
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    int GetFlags() const { return m_flags; }
    bool IsReady() const;
    bool IsReadyForRecording() const;
    VideoFormat GetCameraFormat() const;

    // Fills `format`'s code, plane count and (where the tag fixes it) bits
    // per pixel from a four-character `tag` (0: RGB of `bitCount` bits).
    // False when the format is not supported: the code then becomes 0 for
    // RGB and stays as it was for an unknown tag. Logs the choice.
    static bool SetVideoFormat(VideoFormat& format, std::uint32_t tag, std::uint32_t bitCount);

    // The divisor from 1 to 5 whose rate (25 / divisor) is closest to
    // `wantedFps`, the smaller divisor on a tie.
    static int ChooseFrameDivisor(int wantedFps);

    // Every captured frame's geometry: a new size or layout (or the first
    // one) sets the camera format and makes a new encoder for it.
    // `bitCount` matters for RGB frames without a tag (0) only.
    void SetCaptureFormat(int width, int height, std::uint32_t pixelFormat,
                          std::uint32_t bitCount = 0);
    // One captured frame of the camera format, valid during the call only.
    void OnCapturedFrame(const std::shared_ptr<CVideoFrame>& frame);
    // Adapts frame rate and capture size; `force` asks for a new encoder.
    void OptimizeEncParameters(bool force);
    // Makes the encoder anew when asked to and tells the sessions.
    void ReinitCodec();
    // A partner acknowledged frame `sequence` (command 45).
    void OnVideoAck(std::uint32_t sessionID, const klhelper::ParticipantIdentifier& participant,
                    std::uint32_t sequence);
    // Sets the partner aside for send-ahead (while it reconnects) or back.
    void IgnoreParticipant(const klhelper::ParticipantIdentifier& participant, bool ignore);
    // A session starts receiving the own video: it gets the encoder's
    // parameters command.
    void SendEncoderParameters(const std::shared_ptr<klshared::CPseudoSocket>& socket);
    // Tells every session with active video that the video stopped, closes
    // their own-video bit, drops the encoder and clears the flags. Runs at
    // the camera's end; once is enough.
    void Shutdown();

    // What the adaptation chose, for the video widget's statistics.
    struct EncodingState
    {
        int frameDivisor = 0;
        int currentFps = 0;
        int fpsLimit = 0;
        std::uint32_t captureWidth = 0;
        std::uint32_t captureHeight = 0;
        std::int32_t scaleMode = 0;
        VideoFormat encoderFormat;
        bool reinitNeeded = false;
        bool hasEncoder = false;
        std::uint32_t sentSequence = 0;
    };
    EncodingState GetEncodingState() const;

private:
    // The frame to encode: a JPEG frame converted into the camera's geometry
    // (none when that fails), any other the captured one itself.
    std::shared_ptr<CVideoFrame> DecodedPicture(const std::shared_ptr<CVideoFrame>& frame);
    // True (the frame dropped and counted) while every partner is
    // disconnected; a change between dropping and sending counts as a flip.
    bool DropsWhileAllDisconnected();
    // Every 50th frame the rate lets through: adapts anew when the rate, the
    // encoding load or the bandwidth is no longer what the parameters were
    // chosen for.
    void CheckRateAndLoad(std::uint32_t now);
    // The frame rate limit and target size for the measured bandwidth at
    // `fps`.
    void AdaptToBandwidth(int fps);
    // The encoder's width: the target within the partners' largest size, or
    // their view's width where that is smaller; a multiple of 16.
    std::uint32_t EncodeWidthForPartners();
    void SetCaptureSize(std::uint32_t encodeWidth);
    // Under m_encoderMutex: a new encoder for `format`; false on failure.
    bool CreateEncoderLocked(const VideoFormat& format);
    void PostFlags();
    // The command to every session whose video channel is active.
    void SendToVideoSessions(const klhelper::BCommand& command);
    void ReportDrops(std::uint32_t now);
    void EncodeAndSend(const std::shared_ptr<CVideoFrame>& frame);
    void InstallAsService();
    void RemoveAsService();

    // Read once, process-wide, by the first camera.
    struct ProcessLimits
    {
        int encodeCpuMax = 500;
        int encodeCpuMin = 300;
        int lowQualityFpsMax = 12;
    };
    static const ProcessLimits& Limits();

    const std::shared_ptr<klhelper::IMeasurementClock> m_clock;

    std::shared_ptr<klhelper::BCommand> m_encoderParameters;
    mutable std::recursive_mutex m_encoderMutex;
    std::shared_ptr<IVideoCodec> m_encoder;

    std::shared_ptr<CMediaManager> m_mediaManager;

    std::atomic<int> m_mode;
    std::atomic<int> m_flags{0};
    std::atomic<bool> m_reinitNeeded{false};

    VideoFormat m_encoderFormat;
    VideoFormat m_cameraFormat;
    bool m_cameraFormatSet = false;
    std::uint32_t m_lastTag = 0;

    std::shared_ptr<void> m_ipcHandler;
    std::shared_ptr<CVideoFrame> m_convertedFrame;
    std::atomic<bool> m_frameArrived{false};

    // Written on the capture thread, read by adaptations on any thread.
    std::int64_t m_encodeTimeTotal = 0;
    int m_encodeCount = 0;
    std::atomic<int> m_meanEncodeMs{0};

    std::atomic<int> m_bandwidthEstimate;
    std::atomic<int> m_frameSizeEstimate{1};

    std::uint32_t m_frameCounter = 0;
    std::atomic<std::uint32_t> m_sentSequence{0};
    // The frames sent, for the figures logged when the camera shuts down.
    FrameRateCount m_sentFrames;
    std::uint32_t m_rateCheckStart = 0;
    bool m_rateCheckStarted = false;

    std::atomic<int> m_currentFps{12};
    // The frame rate is 25 / m_frameDivisor.
    std::atomic<int> m_frameDivisor{2};

    // The capture size and scale mode for the next encoder (under
    // m_parameterMutex, as are the encoder format and the target).
    std::uint32_t m_captureWidth = 640;
    std::uint32_t m_captureHeight = 480;
    std::int32_t m_scaleMode = 1;

    std::uint32_t m_targetWidth = 640;
    std::uint32_t m_targetHeight = 480;
    int m_fpsLimit = 26;

    std::atomic<std::uint32_t> m_estimateCount{0};
    std::atomic<std::uint32_t> m_encodeMeasureCount{0};

    mutable std::recursive_mutex m_parameterMutex;
    bool m_dropping = false;

    CAudioVideoQoS m_qos;

    std::uint32_t m_flips = 0;
    std::uint32_t m_dropped = 0;
    std::uint32_t m_lastDropLog = 0;
    bool m_dropLogStarted = false;

    std::uint32_t m_lastFormatCode = 0;
    std::shared_ptr<ICamera> m_service;
    std::once_flag m_shutdown;
};

}  // namespace klmultimedia
