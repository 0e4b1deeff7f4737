/*
 * Several players share one output here: each request for samples is filled by every player in
 * turn, mixed into one block, and then shown to the listeners. AddSource builds the output when
 * there is none or the device changes, StartPlayback sets it going, and removing the last player
 * gives it up. One mutex guards the players, the output and the device choices, another the
 * listeners. The request path only tries the first mutex, while outputs taken out of use are
 * released after it is unlocked.
 */
#include "media/audio/hub/CAudioDataHub.h"

#include <algorithm>
#include <cstring>

#include "media/audio/CMediaManager.h"
#include "media/audio/MediaEvents.h"
#include "media/audio/devices/CAudioBuffer.h"

namespace klmultimedia
{

namespace
{

constexpr std::int32_t kFullScale = 32767;

void PublishEvent(const std::shared_ptr<CMediaManager>& manager, std::int32_t kind,
                  std::int32_t value)
{
    // The value is given both as an integer and as a float, so a handler can read either field.
    CallbackDescriptor descriptor;
    descriptor.kind = kind;
    descriptor.intValue = value;
    descriptor.floatValue = static_cast<float>(value);
    manager->DispatchCallback(descriptor);
}

// The output's own references (a posted start or stop) may outlive the
// hub: it must not reach the hub any more.
void Release(std::shared_ptr<CAudioBuffer>& output)
{
    if (output)
    {
        // Detached before the reference is dropped, since afterwards the output can no longer be
        // reached from here. An empty pointer is accepted, so callers need not check.
        output->DetachHub();
        output.reset();
    }
}

}  // namespace

// Samples of equal sign are added and reduced by their product over full scale, so loud signals
// approach the limit instead of wrapping. 20000 and 20000 give 40000 - 12207 = 27793, and two
// samples of 32767 give 32767. Samples of opposite sign are simply added, as their sum cannot
// leave the 16-bit range.
std::int16_t CAudioDataHub::MixSamples(std::int16_t a, std::int16_t b)
{
    const std::int32_t x = a;
    const std::int32_t y = b;
    std::int32_t mixed = x + y;
    // |x·y| ≤ 2^30: no overflow in 32 bits; the division truncates toward 0.
    if (x >= 0 && y >= 0)
    {
        mixed -= x * y / kFullScale;
    }
    else if (x < 0 && y < 0)
    {
        mixed += x * y / kFullScale;
    }
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(mixed, -32768, 32767));
}

// No output exists yet: the first AddSource or SetOutputDevice builds it.
CAudioDataHub::CAudioDataHub(const AudioDeviceFormat& format, CAudioOSX::MainThread mainThread)
    : m_mediaManager(CMediaManager::GetInstance()),
      m_mainThread(std::move(mainThread)),
      m_format(format),
      m_inputDevice(AudioDeviceIdentifier::DefaultInputDevice()),
      m_outputDevice(AudioDeviceIdentifier::DefaultOutputDevice())
{
}

CAudioDataHub::~CAudioDataHub()
{
    std::shared_ptr<CAudioBuffer> output;
    {
        std::lock_guard<std::mutex> lock(m_sourceMutex);
        output.swap(m_output);
    }
    Release(output);
}

void CAudioDataHub::GetAudioData(AudioPlaybackRequest& request)
{
    if (request.blockCount == 0 && request.blockReserved == 0)
    {
        return;
    }
    // Tried, not waited for, so that the playback request never stalls behind a change of players
    // or device.
    std::unique_lock<std::mutex> lock(m_sourceMutex, std::try_to_lock);
    if (!lock.owns_lock())
    {
        // A player is being added or removed: one silent buffer, no wait.
        std::memset(request.samples, 0, request.byteSize);
        return;
    }
    // With no players the buffer is left as it came and the listeners are not told.
    if (m_sources.empty())
    {
        return;
    }
    MixSources(request);
    // Unlocked first, so a listener may call hub methods that take the source mutex, which is not
    // recursive.
    lock.unlock();
    NotifyListeners(request);
}

// The caller holds m_sourceMutex and has checked that there is at least one player. All players
// write into the same request buffer, so the running mix is kept in m_scratch. A player must write
// its samples even when silent, or the previous player's would be mixed in again.
void CAudioDataHub::MixSources(AudioPlaybackRequest& request)
{
    auto source = m_sources.begin();
    const auto fill = [&request](IAudioPlaybackInstance* player)
    {
        // Each player gets its own copy: what it changes stays with it.
        AudioPlaybackRequest copy = request;
        copy.instance = player;
        player->GetAudioData(copy);
    };
    fill(*source);
    // A single player's samples are already in place, so nothing is copied or mixed.
    if (m_sources.size() == 1)
    {
        return;
    }
    const std::size_t totalBytes = std::size_t{request.blockCount} * request.byteSize;
    // Rounded up to whole samples: 5 bytes need 3.
    const std::size_t scratchSamples = (totalBytes + 1) / 2;
    if (m_scratch.size() < scratchSamples)
    {
        // Only for a request larger than every buffer size the players were
        // added with (the queue never asks for one).
        m_scratch.resize(scratchSamples);
    }
    std::memcpy(m_scratch.data(), request.samples, totalBytes);
    const auto* samples = static_cast<const std::int16_t*>(request.samples);
    const std::uint32_t mixedSamples = request.byteSize / 2;
    for (++source; source != m_sources.end(); ++source)
    {
        fill(*source);
        for (std::uint32_t i = 0; i < mixedSamples; ++i)
        {
            m_scratch[i] = MixSamples(m_scratch[i], samples[i]);
        }
    }
    std::memcpy(request.samples, m_scratch.data(), totalBytes);
}

void CAudioDataHub::NotifyListeners(AudioPlaybackRequest& request)
{
    // Held during the callbacks, so a listener must not call AddListener from OnPlaybackData, nor
    // remove the last player: both lock this mutex.
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    request.outputLevel = static_cast<std::int16_t>(m_outputLevel.load());
    for (const auto& weak : m_listeners)
    {
        // A listener that has gone is skipped; its entry stays until the last player is removed.
        if (auto listener = weak.lock())
        {
            listener->OnPlaybackData(request, m_format);
        }
    }
}

void CAudioDataHub::Reset()
{
    std::lock_guard<std::mutex> lock(m_sourceMutex);
    for (auto* player : m_sources)
    {
        // Called under the source mutex, so a player's Reset must not call back into hub methods
        // that lock it.
        player->Reset();
    }
}

// The caller holds m_sourceMutex, and must pass the returned old output, which may be null, to
// Release after unlocking.
std::shared_ptr<CAudioBuffer> CAudioDataHub::BuildOutput(const AudioDeviceIdentifier& device,
                                                         std::uint32_t bufferBytes)
{
    auto old = std::move(m_output);
    m_output = std::make_shared<CAudioBuffer>(this, device, m_format, bufferBytes, m_mainThread);
    // The scratch buffer grows here so that mixing need not allocate: 640 bytes make room for 320
    // samples.
    if (m_scratch.size() < bufferBytes / 2)
    {
        m_scratch.resize(bufferBytes / 2);
    }
    return old;
}

bool CAudioDataHub::AddSource(const AudioDeviceIdentifier& outputDevice,
                              IAudioPlaybackInstance* player, const AudioDeviceFormat& format,
                              std::uint32_t bufferBytes)
{
    // There is no conversion, so a player's format must equal the hub's. The buffer size must be a
    // multiple of 8 bytes: 640 passes, 644 is refused.
    if (!(format == m_format) || bufferBytes % 8 != 0)
    {
        return false;
    }
    std::shared_ptr<CAudioBuffer> replaced;
    std::shared_ptr<CAudioBuffer> refused;
    bool rebuilt = false;
    bool added = true;
    {
        std::lock_guard<std::mutex> lock(m_sourceMutex);
        m_sources.push_front(player);
        if (!m_output || m_output->DeviceUID() != outputDevice)
        {
            replaced = BuildOutput(outputDevice, bufferBytes);
            rebuilt = true;
        }
        // An output that ends up on the invalid device is unusable: the new player is taken out
        // again and the output given up, so the next AddSource builds another. Players added
        // earlier stay listed.
        if (m_output->DeviceUID() == AudioDeviceIdentifier::InvalidDevice())
        {
            m_sources.pop_front();
            refused = std::move(m_output);
            added = false;
        }
        // A new buffer size alone does not rebuild an existing output.
        m_outputDevice = outputDevice;
        // Kept for SetOutputDevice, which builds its output with the size given last.
        m_bufferBytes = bufferBytes;
    }
    // Published and released outside the lock: an event handler may call
    // back, and a queue's disposal waits for the main thread.
    if (rebuilt)
    {
        // Sets the level to its present value, just to announce it again for the new output.
        SetOutputLevel(m_outputLevel);
    }
    Release(replaced);
    Release(refused);
    return added;
}

void CAudioDataHub::RemoveSource(IAudioPlaybackInstance* player)
{
    std::shared_ptr<CAudioBuffer> released;
    {
        std::lock_guard<std::mutex> lock(m_sourceMutex);
        // A null player removes all of them. Otherwise every entry of the player goes, even if it
        // was added twice.
        if (player)
        {
            m_sources.remove(player);
        }
        else
        {
            m_sources.clear();
        }
        // While other players remain, the output keeps running and the listeners stay.
        if (!m_sources.empty())
        {
            return;
        }
        if (m_output)
        {
            m_output->Stop();
        }
        released = std::move(m_output);
    }
    Release(released);
    PublishEvent(m_mediaManager, CallbackDescriptor::KindRemoteAudioLevel, 0);
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    // Listeners last only as long as there are players, so they must be added again for the next
    // playback.
    m_listeners.clear();
}

// Takes no lock itself: the caller must hold m_sourceMutex.
bool CAudioDataHub::HoldsSource(IAudioPlaybackInstance* player) const
{
    return std::find(m_sources.begin(), m_sources.end(), player) != m_sources.end();
}

void CAudioDataHub::StartPlayback(IAudioPlaybackInstance* player)
{
    std::lock_guard<std::mutex> lock(m_sourceMutex);
    if (m_output && HoldsSource(player))
    {
        m_output->Start();
    }
}

void CAudioDataHub::StopPlayback(IAudioPlaybackInstance* player)
{
    std::lock_guard<std::mutex> lock(m_sourceMutex);
    if (m_output && HoldsSource(player))
    {
        // The output is shared, so this stops playback for all players, not just the one that
        // asked.
        m_output->Stop();
    }
}

void CAudioDataHub::AddListener(const std::weak_ptr<IAudioPlaybackListener>& listener)
{
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    m_listeners.insert(listener);
}

AudioDeviceIdentifier CAudioDataHub::GetOutputDevice() const
{
    std::lock_guard<std::mutex> lock(m_sourceMutex);
    return m_outputDevice;
}

AudioDeviceIdentifier CAudioDataHub::GetInputDevice() const
{
    std::lock_guard<std::mutex> lock(m_sourceMutex);
    return m_inputDevice;
}

void CAudioDataHub::SetInputDevice(const AudioDeviceIdentifier& device)
{
    std::lock_guard<std::mutex> lock(m_sourceMutex);
    m_inputDevice = device;
}

void CAudioDataHub::SetOutputDevice(const AudioDeviceIdentifier& device)
{
    std::shared_ptr<CAudioBuffer> replaced;
    {
        std::lock_guard<std::mutex> lock(m_sourceMutex);
        // Read before BuildOutput moves the old output away; the new one is started only if the
        // old one was running.
        const bool running = m_output && m_output->IsRunning();
        m_outputDevice = device;
        replaced = BuildOutput(device, m_bufferBytes);
        if (running)
        {
            m_output->Start();
        }
    }
    Release(replaced);
}

bool CAudioDataHub::IsOnlySource(IAudioPlaybackInstance* player) const
{
    std::lock_guard<std::mutex> lock(m_sourceMutex);
    return m_sources.size() == 1 && m_sources.front() == player;
}

void CAudioDataHub::SetOutputLevel(std::int32_t value)
{
    // Stored without the source mutex; NotifyListeners reads it for each request and narrows it to
    // 16 bits.
    m_outputLevel = value;
    PublishEvent(m_mediaManager, CallbackDescriptor::KindOutputLevel, value);
}

std::shared_ptr<CAudioBuffer> CAudioDataHub::GetOutput() const
{
    std::lock_guard<std::mutex> lock(m_sourceMutex);
    // May be null. A caller that keeps the pointer past a device change holds an output already
    // detached from the hub.
    return m_output;
}

}  // namespace klmultimedia
