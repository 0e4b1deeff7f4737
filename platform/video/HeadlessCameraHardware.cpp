#include "platform/video/HeadlessCameraHardware.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/video/CameraTestPattern.h"

namespace klplatform
{

namespace
{

CameraDeviceInfo StandinCameraDevice()
{
    return {HeadlessCameraHardware::kCameraUniqueId, HeadlessCameraHardware::kCameraName, true};
}

bool CameraSizeOffered(int width, int height)
{
    return (width == 0 && height == 0) || (width == 320 && height == 240) ||
           (width == HeadlessCameraHardware::kNativeWidth &&
            height == HeadlessCameraHardware::kNativeHeight);
}

std::uint64_t CameraSteadyMicroseconds()
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

bool operator==(const CameraDeviceInfo& left, const CameraDeviceInfo& right)
{
    return left.uniqueId == right.uniqueId && left.name == right.name &&
           left.hasVideo == right.hasVideo;
}

struct HeadlessCameraHardware::State
{
    mutable std::mutex mutex;
    std::vector<CameraDeviceInfo> devices;
    std::set<std::string> openedHere;
    std::set<std::string> heldElsewhere;
    std::map<std::string, int> openFailures;
    Pacing pacing = Pacing::RealTime;
    int label = 0;
    // The open streams by device, for StepStream; apart from `mutex`, so
    // that a frame handler may read the hardware while a step holds it.
    std::mutex streamsMutex;
    std::map<std::string, HeadlessCameraStream*> streams;

    const CameraDeviceInfo* FindLocked(const std::string& uniqueId) const
    {
        const auto found = std::find_if(devices.begin(), devices.end(),
                                        [&](const CameraDeviceInfo& device)
                                        { return device.uniqueId == uniqueId; });
        return found == devices.end() ? nullptr : &*found;
    }
};

HeadlessCameraHardware& HeadlessCameraHardware::Standin()
{
    static HeadlessCameraHardware& standin = []() -> HeadlessCameraHardware&
    {
        static HeadlessCameraHardware hardware;
        if (const auto label = ParsePatternLabel(std::getenv(kLabelVariable)))
        {
            hardware.SetPatternLabel(*label);
        }
        return hardware;
    }();
    return standin;
}

std::optional<int> HeadlessCameraHardware::ParsePatternLabel(const char* text)
{
    if (text == nullptr || text[0] < '0' || text[0] >= '0' + CameraTestPattern::kLabels ||
        text[1] != '\0')
    {
        return std::nullopt;
    }
    return text[0] - '0';
}

HeadlessCameraHardware::HeadlessCameraHardware() : m_state(std::make_shared<State>())
{
    m_state->devices.push_back(StandinCameraDevice());
}

HeadlessCameraHardware::~HeadlessCameraHardware() = default;

void HeadlessCameraHardware::Restore()
{
    std::vector<CameraDeviceInfo> gone;
    bool standinMissing = false;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        for (const auto& device : m_state->devices)
        {
            if (device.uniqueId != kCameraUniqueId)
            {
                gone.push_back(device);
            }
        }
        standinMissing = m_state->FindLocked(kCameraUniqueId) == nullptr;
        m_state->devices = {StandinCameraDevice()};
        m_state->heldElsewhere.clear();
        m_state->openFailures.clear();
        m_state->pacing = Pacing::RealTime;
    }
    for (const auto& device : gone)
    {
        Report(Change::Disconnected, device);
    }
    if (standinMissing)
    {
        Report(Change::Connected, StandinCameraDevice());
    }
}

void HeadlessCameraHardware::PlugIn(const CameraDeviceInfo& device)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        auto& devices = m_state->devices;
        devices.erase(std::remove_if(devices.begin(), devices.end(),
                                     [&](const CameraDeviceInfo& known)
                                     { return known.uniqueId == device.uniqueId; }),
                      devices.end());
        devices.push_back(device);
    }
    Report(Change::Connected, device);
}

void HeadlessCameraHardware::Unplug(const std::string& uniqueId)
{
    std::optional<CameraDeviceInfo> removed;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        auto& devices = m_state->devices;
        const auto found = std::find_if(devices.begin(), devices.end(),
                                        [&](const CameraDeviceInfo& device)
                                        { return device.uniqueId == uniqueId; });
        if (found == devices.end())
        {
            return;
        }
        removed = *found;
        devices.erase(found);
    }
    Report(Change::Disconnected, *removed);
}

void HeadlessCameraHardware::SetInUseByAnotherProgram(const std::string& uniqueId, bool inUse)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (inUse)
    {
        m_state->heldElsewhere.insert(uniqueId);
    }
    else
    {
        m_state->heldElsewhere.erase(uniqueId);
    }
}

void HeadlessCameraHardware::SetOpenFailure(const std::string& uniqueId, int error)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (error == 0)
    {
        m_state->openFailures.erase(uniqueId);
    }
    else
    {
        m_state->openFailures[uniqueId] = error;
    }
}

void HeadlessCameraHardware::SetPacing(Pacing pacing)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->pacing = pacing;
}

void HeadlessCameraHardware::SetPatternLabel(int label)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->label = label;
}

int HeadlessCameraHardware::PatternLabel() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->label;
}

std::vector<CameraDeviceInfo> HeadlessCameraHardware::Devices() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->devices;
}

std::optional<CameraDeviceInfo> HeadlessCameraHardware::DefaultDevice() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    for (const auto& device : m_state->devices)
    {
        if (device.hasVideo)
        {
            return device;
        }
    }
    return std::nullopt;
}

bool HeadlessCameraHardware::IsInUse(const std::string& uniqueId) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->heldElsewhere.count(uniqueId) != 0 || m_state->openedHere.count(uniqueId) != 0;
}

std::unique_ptr<CameraStream> HeadlessCameraHardware::Open(const std::string& uniqueId, int* error)
{
    int failure = 0;
    std::optional<CameraDeviceInfo> device;
    Pacing pacing = Pacing::RealTime;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        const CameraDeviceInfo* found = m_state->FindLocked(uniqueId);
        const auto openFailure = m_state->openFailures.find(uniqueId);
        if (found == nullptr || !found->hasVideo)
        {
            failure = ENODEV;
        }
        else if (m_state->heldElsewhere.count(uniqueId) != 0 ||
                 m_state->openedHere.count(uniqueId) != 0)
        {
            failure = EBUSY;
        }
        else if (openFailure != m_state->openFailures.end())
        {
            failure = openFailure->second;
        }
        else
        {
            m_state->openedHere.insert(uniqueId);
            device = *found;
            pacing = m_state->pacing;
        }
    }
    if (error)
    {
        *error = failure;
    }
    if (!device)
    {
        return nullptr;
    }
    auto stream = std::make_unique<HeadlessCameraStream>(m_state, *device, pacing);
    std::lock_guard<std::mutex> lock(m_state->streamsMutex);
    m_state->streams[uniqueId] = stream.get();
    return stream;
}

bool HeadlessCameraHardware::StepStream(const std::string& uniqueId)
{
    std::lock_guard<std::mutex> lock(m_state->streamsMutex);
    const auto found = m_state->streams.find(uniqueId);
    return found != m_state->streams.end() && found->second->Step();
}

struct HeadlessCameraStream::Clock
{
    // Settings, handler and the clock thread's state.
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::uint32_t pixelFormat = kCameraPixelFormatYuvs;
    int width = HeadlessCameraHardware::kNativeWidth;
    int height = HeadlessCameraHardware::kNativeHeight;
    std::shared_ptr<const FrameHandler> handler;
    std::atomic<bool> running{false};
    bool stop = false;
    std::thread thread;
    std::uint64_t startMicroseconds = 0;
    // Serialises deliveries (the clock against a test's steps) and Stop's end.
    std::mutex deliverMutex;
    std::atomic<std::thread::id> deliveringThread{};
    // The last frame number delivered since Start; none before the first.
    std::optional<std::uint64_t> lastFrame;
    std::atomic<std::uint64_t> delivered{0};
    std::atomic<std::uint64_t> dropped{0};
    std::vector<std::uint8_t> picture;
};

HeadlessCameraStream::HeadlessCameraStream(std::shared_ptr<HeadlessCameraHardware::State> state,
                                           CameraDeviceInfo device,
                                           HeadlessCameraHardware::Pacing pacing)
    : m_state(std::move(state)),
      m_device(std::move(device)),
      m_pacing(pacing),
      m_clock(std::make_unique<Clock>())
{
}

HeadlessCameraStream::~HeadlessCameraStream()
{
    Stop();
    {
        std::lock_guard<std::mutex> lock(m_state->streamsMutex);
        m_state->streams.erase(m_device.uniqueId);
    }
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->openedHere.erase(m_device.uniqueId);
}

const CameraDeviceInfo& HeadlessCameraStream::Device() const
{
    return m_device;
}

bool HeadlessCameraStream::Configure(const CameraOutputSettings& settings)
{
    const auto format = std::find_if(settings.pixelFormats.begin(), settings.pixelFormats.end(),
                                     [](std::uint32_t code)
                                     { return CameraTestPattern::BytesPerPixel(code) != 0; });
    if (format == settings.pixelFormats.end() ||
        !CameraSizeOffered(settings.width, settings.height))
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_clock->mutex);
    m_clock->pixelFormat = *format;
    m_clock->width = settings.width == 0 ? HeadlessCameraHardware::kNativeWidth : settings.width;
    m_clock->height =
        settings.height == 0 ? HeadlessCameraHardware::kNativeHeight : settings.height;
    return true;
}

std::uint32_t HeadlessCameraStream::PixelFormat() const
{
    std::lock_guard<std::mutex> lock(m_clock->mutex);
    return m_clock->pixelFormat;
}

int HeadlessCameraStream::Width() const
{
    std::lock_guard<std::mutex> lock(m_clock->mutex);
    return m_clock->width;
}

int HeadlessCameraStream::Height() const
{
    std::lock_guard<std::mutex> lock(m_clock->mutex);
    return m_clock->height;
}

bool HeadlessCameraStream::Start(FrameHandler handler)
{
    if (!handler)
    {
        return false;
    }
    Stop();
    std::lock_guard<std::mutex> lock(m_clock->mutex);
    m_clock->handler = std::make_shared<const FrameHandler>(std::move(handler));
    m_clock->startMicroseconds = CameraSteadyMicroseconds();
    m_clock->lastFrame.reset();
    m_clock->stop = false;
    m_clock->running = true;
    if (m_pacing == HeadlessCameraHardware::Pacing::RealTime)
    {
        m_clock->thread = std::thread([this] { ClockThread(); });
    }
    return true;
}

void HeadlessCameraStream::Stop()
{
    std::thread clock;
    {
        std::lock_guard<std::mutex> lock(m_clock->mutex);
        m_clock->running = false;
        m_clock->stop = true;
        if (m_clock->thread.get_id() == std::this_thread::get_id())
        {
            // A handler that stops its own stream (which it must not): the
            // clock ends once the handler returned and is joined by the
            // next Start, Stop or the destructor on another thread.
            return;
        }
        clock = std::move(m_clock->thread);
    }
    m_clock->wake.notify_all();
    if (clock.joinable())
    {
        clock.join();
    }
    // A step in progress on another thread ends before Stop returns.
    std::lock_guard<std::mutex> delivery(m_clock->deliverMutex);
    std::lock_guard<std::mutex> lock(m_clock->mutex);
    m_clock->handler.reset();
}

bool HeadlessCameraStream::IsRunning() const
{
    return m_clock->running;
}

std::uint64_t HeadlessCameraStream::DeliveredFrames() const
{
    return m_clock->delivered;
}

std::uint64_t HeadlessCameraStream::DroppedFrames() const
{
    return m_clock->dropped;
}

bool HeadlessCameraStream::StepAt(std::uint64_t elapsedMicroseconds)
{
    std::lock_guard<std::mutex> delivery(m_clock->deliverMutex);
    const std::uint64_t frame =
        elapsedMicroseconds / HeadlessCameraHardware::kFrameIntervalMicroseconds;
    {
        std::lock_guard<std::mutex> lock(m_clock->mutex);
        if (!m_clock->running || (m_clock->lastFrame && frame <= *m_clock->lastFrame))
        {
            return false;
        }
        // Frames that came due while the consumer was busy are gone.
        m_clock->dropped += m_clock->lastFrame ? frame - *m_clock->lastFrame - 1 : frame;
        m_clock->lastFrame = frame;
    }
    return Deliver(frame, elapsedMicroseconds);
}

bool HeadlessCameraStream::Step()
{
    std::lock_guard<std::mutex> delivery(m_clock->deliverMutex);
    std::uint64_t frame = 0;
    {
        std::lock_guard<std::mutex> lock(m_clock->mutex);
        if (!m_clock->running)
        {
            return false;
        }
        frame = m_clock->lastFrame ? *m_clock->lastFrame + 1 : 0;
        m_clock->lastFrame = frame;
    }
    return Deliver(frame, frame * HeadlessCameraHardware::kFrameIntervalMicroseconds);
}

// Called with deliverMutex held.
bool HeadlessCameraStream::Deliver(std::uint64_t frameNumber, std::uint64_t elapsedMicroseconds)
{
    int label = 0;
    {
        // An unplugged camera shows nothing more.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->FindLocked(m_device.uniqueId) == nullptr)
        {
            return false;
        }
        label = m_state->label;
    }
    std::shared_ptr<const FrameHandler> handler;
    CameraFrame frame;
    {
        std::lock_guard<std::mutex> lock(m_clock->mutex);
        handler = m_clock->handler;
        frame.pixelFormat = m_clock->pixelFormat;
        frame.width = m_clock->width;
        frame.height = m_clock->height;
        frame.captureTimeMicroseconds = m_clock->startMicroseconds + elapsedMicroseconds;
    }
    if (!handler)
    {
        return false;
    }
    frame.bytesPerRow =
        static_cast<std::size_t>(frame.width) * CameraTestPattern::BytesPerPixel(frame.pixelFormat);
    m_clock->picture.resize(frame.bytesPerRow * static_cast<std::size_t>(frame.height));
    CameraTestPattern::Render(frameNumber, frame.pixelFormat, frame.width, frame.height,
                              m_clock->picture.data(), frame.bytesPerRow, label);
    frame.data = m_clock->picture.data();
    frame.frameNumber = frameNumber;
    (*handler)(frame);
    ++m_clock->delivered;
    return true;
}

void HeadlessCameraStream::ClockThread()
{
    pthread_setname_np(pthread_self(), HeadlessCameraHardware::kClockThreadName);
    std::uint64_t start = 0;
    {
        std::lock_guard<std::mutex> lock(m_clock->mutex);
        start = m_clock->startMicroseconds;
    }
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(m_clock->mutex);
            if (m_clock->stop)
            {
                return;
            }
        }
        StepAt(CameraSteadyMicroseconds() - start);
        std::unique_lock<std::mutex> lock(m_clock->mutex);
        const std::uint64_t next = m_clock->lastFrame ? *m_clock->lastFrame + 1 : 0;
        const auto due = std::chrono::steady_clock::time_point(std::chrono::microseconds(
            start + next * HeadlessCameraHardware::kFrameIntervalMicroseconds));
        m_clock->wake.wait_until(lock, due, [this] { return m_clock->stop; });
    }
}

}  // namespace klplatform
