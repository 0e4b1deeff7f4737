#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/video/CameraHardware.h"

namespace klmultimedia
{

class ICameraFrameProcessing;

// Captures the own camera for the camera object: keeps the set of video
// devices up to date from the connect and disconnect notices, keeps one of
// them active (the default device at first, another when the active one
// goes), opens it while the capture session runs and hands every picture
// to the frame processor: UpdateVideoFormat for each, ProcessVideoFrame
// too while sending. The session runs between Start and Stop, and also
// from the moment sending is switched on.
//
// The device opened is asked for 'yuvs' or 32BGRA at the size of the
// quality chosen; it delivers at most one picture every 1/15 s and drops
// the pictures that come while the processor still works on one.
//
// Threads: the operations on any thread (the object locks itself); device
// notices are handled on the thread that reports them. The processor runs
// on the camera's delivery thread and must not call back into this object
// (ICameraFrameProcessing). After Stop or the destructor returned, the
// processor is not called again.
class CameraCapture
{
public:
    // The camera session's log texts; the device's name fills the %s.
    static constexpr const char* kLogInUse =
        "[CameraMac updateCaptureSession] QTCaptureDevice '%s' isInUseByAnotherApplication";
    static constexpr const char* kLogOpenFailed =
        "[CameraMac updateCaptureSession] QTCaptureDevice '%s' could not be opened. error: %d";
    static constexpr const char* kLogAddInputFailed =
        "[CameraMac updateCaptureSession] QTCaptureDeviceInput addInput '%s' error: %d";

    // Over the machine's cameras (tests give a stand-in of their own).
    explicit CameraCapture(
        klplatform::CameraHardware& hardware = klplatform::CameraHardware::Instance());
    ~CameraCapture();
    CameraCapture(const CameraCapture&) = delete;
    CameraCapture& operator=(const CameraCapture&) = delete;

    // A new capture over the machine's cameras.
    static std::unique_ptr<CameraCapture> Create();

    // The machine's cameras, as the capture framework lists them.
    static std::optional<klplatform::CameraDeviceInfo> DefaultDevice(
        klplatform::CameraHardware& hardware = klplatform::CameraHardware::Instance());
    static std::size_t NumberOfDevices(
        klplatform::CameraHardware& hardware = klplatform::CameraHardware::Instance());
    // True for a connected video device of that unique ID.
    static bool IsDeviceAvailable(
        const std::string& uniqueId,
        klplatform::CameraHardware& hardware = klplatform::CameraHardware::Instance());
    static std::optional<klplatform::CameraDeviceInfo> DeviceWithUniqueID(
        const std::string& uniqueId,
        klplatform::CameraHardware& hardware = klplatform::CameraHardware::Instance());

    // 0 and 1: 640 × 480; 2: 320 × 240; any other: 0 × 0 (the device's own
    // size). Applies to the device open now as well.
    void SetQuality(int quality);
    int Width() const;
    int Height() const;

    // Starts or stops the session when needed, then brings its input up to
    // date (Stop closes the device).
    void Start();
    void Stop();
    bool IsRunning() const;

    // While on, frames reach ProcessVideoFrame; switching it on starts the
    // session.
    void SetSending(bool sending);
    bool IsSending() const;

    // The device of that unique ID becomes active (an unknown ID: none, so
    // the default device takes its place).
    void SetActiveDeviceWithUniqueID(const std::string& uniqueId);
    std::optional<klplatform::CameraDeviceInfo> ActiveDevice() const;
    // The video devices known, in the order they came.
    std::vector<klplatform::CameraDeviceInfo> Devices() const;
    // True once a picture arrived from the device opened last.
    bool CapturedFirstFrame() const;
    // Hears that CapturedFirstFrame became true (again after every opening
    // of a device), on the delivery thread, so it must not call back into
    // the capture; the token removes it. A listener removed while a picture
    // is handed over may still hear that picture.
    std::uint64_t AddFirstFrameListener(std::function<void()> listener);
    void RemoveFirstFrameListener(std::uint64_t token);

    // Held strongly, replaced at once (a frame being delivered finishes with
    // the processor it began with); none stops the hand-over.
    void SetFrameProcessor(std::shared_ptr<ICameraFrameProcessing> processor);

private:
    class Session;
    // Shared with the device notices, which may still run while this
    // object goes.
    std::shared_ptr<Session> m_session;
};

}  // namespace klmultimedia
