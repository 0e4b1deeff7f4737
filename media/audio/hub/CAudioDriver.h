#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <boost/signals2/signal.hpp>

#include "media/audio/devices/AudioDeviceIdentifier.h"
#include "media/audio/hub/CAudioOSX.h"
#include "media/audio/hub/IAudioPlaybackInstance.h"
#include "media/audio/hub/IAudioPlaybackListener.h"
#include "media/voip/AudioFormat.h"

namespace klmultimedia
{

class CAudioDataHub;

// The process-wide broker of playback: players register with it for a device
// format and an output device, and it keeps one audio data hub per format
// that mixes them onto one output. It also applies the user's device choice:
// it reads the current devices from the device model and moves the hubs (and
// the voice sender) to new devices when the choice changes.
//
// Threads: any thread, one lock over the hubs. The driver calls into hubs
// after releasing it for adding, removing and device selection (a hub's
// output change waits for the main thread), and while holding it for start
// and stop. The device queries run on the main thread and block their caller
// until it answered; the hub operations must not be called from the main
// thread while it waits on their caller. Slots of the selection signal run
// on the selecting thread. Callers hold the driver while they have players
// registered.
class CAudioDriver : public std::enable_shared_from_this<CAudioDriver>
{
public:
    using DevicesSelectedSignal = boost::signals2::signal<void(
        const AudioDeviceIdentifier& outputDevice, const AudioDeviceIdentifier& inputDevice)>;
    // How a device change reaches the voice sender, while one exists: the
    // owner of the sender installs it (input device first).
    using VoiceSenderDevices = std::function<void(const AudioDeviceIdentifier& inputDevice,
                                                  const AudioDeviceIdentifier& outputDevice)>;

    // The process-wide driver, made on first use and kept only while a
    // caller holds it.
    static std::shared_ptr<CAudioDriver> GetInstance();

    // A driver of its own (tests); its hubs' outputs start and stop through
    // `mainThread`, where the device queries run too.
    explicit CAudioDriver(CAudioOSX::MainThread mainThread = CAudioOSX::MainLoopThread());
    virtual ~CAudioDriver();
    CAudioDriver(const CAudioDriver&) = delete;
    CAudioDriver& operator=(const CAudioDriver&) = delete;

    // "UnknownDevice" stands for the current output device. False for a
    // format of group 0 and whatever the format's hub refuses.
    virtual bool AddSource(IAudioPlaybackInstance* player, const AudioDeviceFormat& format,
                           std::uint32_t bufferBytes, const AudioDeviceIdentifier& outputDevice);
    // A hub whose only player this was goes with it.
    virtual void RemoveSource(IAudioPlaybackInstance* player);
    virtual void StartSource(IAudioPlaybackInstance* player);
    virtual void StopSource(IAudioPlaybackInstance* player);

    // Tells the selection's observers, moves the hubs of the group that use
    // other devices (and, once one differs, every later hub of the group) and
    // then the voice sender; with the same devices nothing moves and the
    // sender is not told, unless there are no hubs at all.
    void SelectDevices(const AudioDeviceIdentifier& inputDevice,
                       const AudioDeviceIdentifier& outputDevice, std::int32_t deviceGroup);
    // Appended after the slots connected before.
    boost::signals2::connection ConnectDevicesSelected(
        const DevicesSelectedSignal::slot_type& slot);
    void SetVoiceSenderDevices(VoiceSenderDevices setter);
    // Handed to every hub that receives a player.
    void AddListener(const std::weak_ptr<IAudioPlaybackListener>& listener);

    // The device model's choice: the selected input device's UID (null when
    // none), the UID of the selected output device's name ("InvalidDevice"
    // when none).
    AudioDeviceIdentifier GetCurrentInputDevice();
    AudioDeviceIdentifier GetCurrentOutputDevice();

    // The hub of a format, when one exists.
    std::shared_ptr<CAudioDataHub> GetHub(const AudioDeviceFormat& format) const;

private:
    AudioDeviceIdentifier QueryOnMainThread(const std::function<AudioDeviceIdentifier()>& query);

    CAudioOSX::MainThread m_mainThread;
    DevicesSelectedSignal m_devicesSelected;
    mutable std::mutex m_hubMutex;  // guards the members below
    std::map<AudioDeviceFormat, std::shared_ptr<CAudioDataHub>> m_hubs;
    std::set<std::weak_ptr<IAudioPlaybackListener>,
             std::owner_less<std::weak_ptr<IAudioPlaybackListener>>>
        m_listeners;
    VoiceSenderDevices m_voiceSenderDevices;
};

}  // namespace klmultimedia
