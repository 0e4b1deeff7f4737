/*
 * Mirrors the sound server's sinks and sources and turns differences between two readings into
 * reports. A server event leads to StartRefresh, whose queries fill `pending` on the loop's
 * thread; the last answer lets FinishQuery call ApplyPending, which gives out ids, compares
 * through Diff, replaces `current` and passes the differences to Deliver. Reads look only at
 * `current`, under Impl's mutex. Setters look the device up under the mutex, let it go, send
 * through ApplySetting and then change `current` themselves. The mutex may be taken while the main
 * loop's lock is held, never the other way round.
 */
#include "platform/audio/pulse/PulseAudioHardware.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "platform/machine/DesktopLog.h"

namespace klplatform
{

namespace
{

constexpr const char* kPulseClientName = "kolmarinth";
// The elements past the master volume: the channels of a device with more
// than one (a mono device has only its master volume).
constexpr std::uint32_t kFirstChannelElement = 1;

// One sink or source as last read. `id` is this object's own number and stays 0 until ApplyPending
// fills it in; `serverIndex` is the server's number, which the setters must send; `name` is what
// ties a device to its id from one reading to the next.
struct ServerDevice
{
    std::uint32_t id = 0;
    AudioDirection direction = AudioDirection::Output;
    std::uint32_t serverIndex = PA_INVALID_INDEX;
    std::string name;
    std::string description;
    pa_cvolume volume{};
    bool mute = false;
};

// One whole reading of the server. The defaults are kept as names, because that is how the server
// gives them; they become ids only by a search through `devices`.
struct ServerLists
{
    std::vector<ServerDevice> devices;
    std::string defaultSink;
    std::string defaultSource;
};

// Volumes above normal are cut to 1: 98304 over a normal of 65536 would be 1.5 and reads as 1. A
// change between two such volumes therefore looks like no change to Diff.
float PulseVolumeFraction(pa_volume_t volume)
{
    return std::min(1.0F, static_cast<float>(volume) / static_cast<float>(PA_VOLUME_NORM));
}

// Rounds to the nearest step, so 0.5 becomes 32768 and anything above 1 becomes 65536. A fraction
// read from a volume up to normal turns back into exactly that volume.
pa_volume_t PulseVolumeFromFraction(float fraction)
{
    const float clamped = std::clamp(fraction, 0.0F, 1.0F);
    return static_cast<pa_volume_t>(std::lround(clamped * static_cast<float>(PA_VOLUME_NORM)));
}

// Existing elements have no gaps: 0 alone for mono, 0 to 2 for stereo, 0 to 6 for six channels.
// Diff relies on this when it counts up until the first element that does not exist.
bool VolumeElementExists(const ServerDevice& device, std::uint32_t element)
{
    if (element == 0)
    {
        return true;
    }
    return device.volume.channels > 1 && element >= kFirstChannelElement &&
           element < kFirstChannelElement + device.volume.channels;
}

// The element must have passed VolumeElementExists for this device; here it goes into the channel
// array unchecked. With channels at 65536 and 32768, element 0 gives 1, element 1 gives 1 and
// element 2 gives 0.5.
float VolumeElementValue(const ServerDevice& device, std::uint32_t element)
{
    if (element == 0)
    {
        return PulseVolumeFraction(pa_cvolume_max(&device.volume));
    }
    return PulseVolumeFraction(device.volume.values[element - kFirstChannelElement]);
}

}  // namespace

struct PulseAudioHardware::Impl
{
    // A change kept as plain data, so that it can be found while the mutex is held and told to
    // listeners after it is released. A `deviceId` of 0 means no single device.
    struct Report
    {
        Change change;
        std::uint32_t deviceId;
        AudioDirection direction;
        std::uint32_t element;
    };

    ~Impl();

    // Main loop thread (its lock held) from here to ApplyPending.
    void StartRefresh();
    void FinishQuery();
    void ApplyPending();
    static void OnState(pa_context* context, void* self);
    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                        void* self);
    static void OnServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    static void OnSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* self);
    template <typename DeviceInfo>
    void TakeDeviceInfo(const DeviceInfo* info, int eol, AudioDirection direction);

    static void OnSuccess(pa_context* context, int success, void* result);
    // Sends a setting and, off the main loop's thread, waits for the server's
    // answer; true when the server took it (or, on the loop's thread, when it
    // was sent). `send` makes the operation from the callback and its data.
    bool ApplySetting(
        const std::function<pa_operation*(pa_context_success_cb_t callback, void* data)>& send);

    const ServerDevice* Find(std::uint32_t deviceId, AudioDirection direction) const;
    std::vector<Report> Diff(const ServerLists& before, const ServerLists& after) const;
    void Deliver(const std::vector<Report>& reports);

    // Made before the loop starts, so that a report from the loop's thread
    // always finds it.
    PulseAudioHardware* owner = nullptr;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::string server;

    // A plain mutex, not a recursive one: calling a public read of the owner while holding it
    // would deadlock.
    mutable std::mutex mutex;  // guards what follows, up to the main loop's own state
    ServerLists current;
    // Turns true with the first complete reading and stays so. Connect waits for it, and
    // ApplyPending reports nothing before it.
    bool loaded = false;
    // Set once by OnState and not cleared again: from then on lookups find no device, although
    // `current` still holds the last lists.
    bool lost = false;
    // Entries are not removed, which is what lets a returning device find its id. The direction is
    // part of the key, so a sink and a source of the same name get different ids.
    std::map<std::pair<AudioDirection, std::string>, std::uint32_t> ids;
    std::uint32_t nextId = 1;

    // Main loop thread only: the refresh in progress, and whether another
    // event came during it (so that one more follows).
    ServerLists pending;
    // Queries sent and not yet finished; 0 means that no refresh is running.
    int outstandingQueries = 0;
    bool refreshAgain = false;
};

namespace
{

// Lives on the stack of ApplySetting while it waits. OnSuccess fills it in on the loop's thread,
// and the main loop's lock guards it.
struct PulseOperationResult
{
    pa_threaded_mainloop* loop = nullptr;
    bool done = false;
    bool success = false;
};

}  // namespace

// The order matters. Stopping the loop first ends its thread, so no callback can run during the
// rest and no lock is needed; the loop itself is freed last, because the context uses its API
// until it is released. Either pointer may be null when Connect gave up early.
PulseAudioHardware::Impl::~Impl()
{
    if (loop)
    {
        pa_threaded_mainloop_stop(loop);
    }
    if (context)
    {
        // Cleared before the disconnect, which changes the context's state and would otherwise
        // call OnState and report a lost server to listeners of an object being destroyed.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    if (loop)
    {
        pa_threaded_mainloop_free(loop);
    }
}

// Needs the main loop's lock. Only one refresh runs at a time, since all answers go into the one
// `pending`: if five events come during a refresh, they set the same flag and cause one more
// refresh, not five.
void PulseAudioHardware::Impl::StartRefresh()
{
    if (outstandingQueries > 0)
    {
        refreshAgain = true;
        return;
    }
    pending = ServerLists();
    // Answers come in the order of the queries, so the list keeps the
    // server's order: sinks first, then sources.
    pa_operation* operations[] = {
        pa_context_get_server_info(context, &Impl::OnServerInfo, this),
        pa_context_get_sink_info_list(context, &Impl::OnSinkInfo, this),
        pa_context_get_source_info_list(context, &Impl::OnSourceInfo, this),
    };
    for (auto* operation : operations)
    {
        if (operation)
        {
            // Counting after the sends is sound because answers are handled on the loop's thread,
            // which cannot go on while this one holds the lock. A query that could not be sent is
            // not counted, so FinishQuery does not wait for it.
            ++outstandingQueries;
            pa_operation_unref(operation);
        }
    }
}

// Called once at the end of each query. With three sent, the count goes 3, 2, 1, 0 and only the
// last call applies the lists, so `current` never shows sinks of one reading beside missing
// sources.
void PulseAudioHardware::Impl::FinishQuery()
{
    if (--outstandingQueries > 0)
    {
        return;
    }
    ApplyPending();
    if (refreshAgain)
    {
        // Cleared before the new refresh starts, so that an event during that one can set it
        // again.
        refreshAgain = false;
        StartRefresh();
    }
}

// Runs on the loop's thread after the last answer. Ids, comparison and replacement happen under
// one hold of the mutex, so a reader sees either the old lists or the new ones with their ids set.
void PulseAudioHardware::Impl::ApplyPending()
{
    std::vector<Report> reports;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& device : pending.devices)
        {
            auto& id = ids[{device.direction, device.name}];
            // The map makes a missing entry with the value 0, and numbering starts at 1, so 0
            // marks a device not seen before.
            if (id == 0)
            {
                id = nextId++;
            }
            device.id = id;
        }
        // The first reading has nothing to be compared with; without this test each device found
        // by Connect would count as a change.
        if (loaded)
        {
            reports = Diff(current, pending);
        }
        current = std::move(pending);
        pending = ServerLists();
        loaded = true;
    }
    // Wakes Connect, which waits for `loaded`. Deliver comes after the mutex is released, so that
    // a listener can read the new state back.
    pa_threaded_mainloop_signal(loop, 0);
    Deliver(reports);
}

// Compares by id, which is why both lists must have theirs. The list change comes first in the
// result, then the defaults, then volume and mute, so a listener hears of a new device before it
// is named as the default.
std::vector<PulseAudioHardware::Impl::Report> PulseAudioHardware::Impl::Diff(
    const ServerLists& before, const ServerLists& after) const
{
    std::vector<Report> reports;
    auto sameDevice = [](const ServerDevice& a, const ServerDevice& b)
    { return a.id == b.id && a.description == b.description; };
    // Compares position by position: a device added, removed, renamed or moved to another place
    // gives one DeviceList report for the whole list.
    if (!std::equal(before.devices.begin(), before.devices.end(), after.devices.begin(),
                    after.devices.end(), sameDevice))
    {
        reports.push_back({Change::DeviceList, 0, AudioDirection::Output, 0});
    }
    auto defaultId = [&](const ServerLists& snapshot, AudioDirection direction)
    {
        const auto& name =
            direction == AudioDirection::Output ? snapshot.defaultSink : snapshot.defaultSource;
        for (const auto& device : snapshot.devices)
        {
            if (device.direction == direction && device.name == name)
            {
                return device.id;
            }
        }
        return std::uint32_t{0};
    };
    for (const auto direction : {AudioDirection::Input, AudioDirection::Output})
    {
        // Becomes 0 when no listed device has the default's name, so losing the default is
        // reported too, with device 0.
        const auto now = defaultId(after, direction);
        if (defaultId(before, direction) != now)
        {
            reports.push_back({Change::DefaultDevice, now, direction, 0});
        }
    }
    for (const auto& device : after.devices)
    {
        const auto old =
            std::find_if(before.devices.begin(), before.devices.end(),
                         [&](const ServerDevice& candidate) { return candidate.id == device.id; });
        if (old == before.devices.end())
        {
            // A device that was not there before is covered by the DeviceList report; its volume
            // and mute are a first value, not a change.
            continue;
        }
        for (std::uint32_t element = 0; VolumeElementExists(device, element); ++element)
        {
            // Each element is judged by itself. A stereo device going from 65536 and 65536 to
            // 32768 and 65536 reports element 1 only: the loudest channel, element 0, has not
            // moved. An element that the old reading lacked counts as changed.
            if (!VolumeElementExists(*old, element) ||
                VolumeElementValue(*old, element) != VolumeElementValue(device, element))
            {
                reports.push_back({Change::Volume, device.id, device.direction, element});
            }
        }
        if (old->mute != device.mute)
        {
            reports.push_back({Change::Mute, device.id, device.direction, 0});
        }
    }
    return reports;
}

// Call it without the mutex held: listeners may call the reads, which take it.
void PulseAudioHardware::Impl::Deliver(const std::vector<Report>& reports)
{
    if (reports.empty())
    {
        return;
    }
    for (const auto& report : reports)
    {
        owner->Report(report.change, report.deviceId, report.direction, report.element);
    }
}

void PulseAudioHardware::Impl::OnState(pa_context* context, void* self)
{
    auto* impl = static_cast<Impl*>(self);
    const auto state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
    {
        bool wasLoaded = false;
        {
            std::lock_guard<std::mutex> lock(impl->mutex);
            // True only for the first loss after the lists were read. A failure during Connect is
            // not reported here, because Connect checks the state itself and returns the error.
            wasLoaded = impl->loaded && !impl->lost;
            impl->lost = true;
        }
        if (wasLoaded)
        {
            WriteDesktopLog(DesktopLogLevel::Warning, std::string("The sound server went away: ") +
                                                          pa_strerror(pa_context_errno(context)));
            impl->Deliver({{Change::DeviceList, 0, AudioDirection::Output, 0}});
        }
    }
    // Sent on every change of state, not just on failure: Connect sleeps until one of these
    // signals and then looks at the state again.
    pa_threaded_mainloop_signal(impl->loop, 0);
}

void PulseAudioHardware::Impl::OnEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t,
                                       void* self)
{
    // Any change of a sink, a source or the defaults reads the lists again:
    // the answer is compared with the copy, which says what changed.
    static_cast<Impl*>(self)->StartRefresh();
}

void PulseAudioHardware::Impl::OnServerInfo(pa_context*, const pa_server_info* info, void* self)
{
    auto* impl = static_cast<Impl*>(self);
    if (info)
    {
        impl->pending.defaultSink = info->default_sink_name ? info->default_sink_name : "";
        impl->pending.defaultSource = info->default_source_name ? info->default_source_name : "";
    }
    impl->FinishQuery();
}

void PulseAudioHardware::Impl::OnSinkInfo(pa_context*, const pa_sink_info* info, int eol,
                                          void* self)
{
    static_cast<Impl*>(self)->TakeDeviceInfo(info, eol, AudioDirection::Output);
}

void PulseAudioHardware::Impl::OnSourceInfo(pa_context*, const pa_source_info* info, int eol,
                                            void* self)
{
    static_cast<Impl*>(self)->TakeDeviceInfo(info, eol, AudioDirection::Input);
}

// A sink's and a source's descriptions have the same members.
template <typename DeviceInfo>
void PulseAudioHardware::Impl::TakeDeviceInfo(const DeviceInfo* info, int eol,
                                              AudioDirection direction)
{
    // A list query calls back once per device and once more with `eol` set and no device. A
    // negative `eol` means that the query failed; it too must end the query, or the count would
    // never reach 0 and no refresh would finish.
    if (eol != 0 || !info)
    {
        FinishQuery();
        return;
    }
    ServerDevice device;
    device.direction = direction;
    device.serverIndex = info->index;
    // Copied into strings, because libpulse owns the description and its texts only last for the
    // callback.
    device.name = info->name ? info->name : "";
    device.description = info->description ? info->description : device.name;
    device.volume = info->volume;
    device.mute = info->mute != 0;
    pending.devices.push_back(std::move(device));
}

void PulseAudioHardware::Impl::OnSuccess(pa_context*, int success, void* result)
{
    auto* outcome = static_cast<PulseOperationResult*>(result);
    outcome->success = success != 0;
    outcome->done = true;
    pa_threaded_mainloop_signal(outcome->loop, 0);
}

// Off the loop's thread the caller must not hold the mutex: the wait lets the loop run, and
// ApplyPending may need the mutex there before the answer can be handled.
bool PulseAudioHardware::Impl::ApplySetting(
    const std::function<pa_operation*(pa_context_success_cb_t callback, void* data)>& send)
{
    PulseOperationResult result{loop};
    // On the loop's thread (a listener sets) nothing may wait for the loop.
    const bool onLoop = pa_threaded_mainloop_in_thread(loop) != 0;
    pa_threaded_mainloop_lock(loop);
    pa_operation* operation = send(onLoop ? nullptr : &Impl::OnSuccess, &result);
    bool accepted = operation != nullptr;
    if (operation && !onLoop)
    {
        // Waiting releases the loop's lock, which lets the answer in, and takes it again
        // afterwards. The wait can also end for other signals, hence the loop. If the connection
        // dies, libpulse cancels the operation: `done` stays false, the state is no longer
        // running, and the result is a failure.
        while (!result.done && pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        {
            pa_threaded_mainloop_wait(loop);
        }
        accepted = result.success;
    }
    if (operation)
    {
        pa_operation_unref(operation);
    }
    pa_threaded_mainloop_unlock(loop);
    return accepted;
}

// Call with the mutex held, and use the pointer only as long as it is: the next ApplyPending
// replaces the vector it points into.
const ServerDevice* PulseAudioHardware::Impl::Find(std::uint32_t deviceId,
                                                   AudioDirection direction) const
{
    if (lost)
    {
        return nullptr;
    }
    for (const auto& device : current.devices)
    {
        if (device.id == deviceId && device.direction == direction)
        {
            return &device;
        }
    }
    return nullptr;
}

std::unique_ptr<PulseAudioHardware> PulseAudioHardware::Connect(const std::string& server,
                                                                std::string& error)
{
    std::unique_ptr<PulseAudioHardware> hardware(new PulseAudioHardware(std::make_unique<Impl>()));
    auto* impl = hardware->m_impl.get();
    impl->owner = hardware.get();
    impl->loop = pa_threaded_mainloop_new();
    if (!impl->loop)
    {
        error = "no main loop for the sound server";
        return nullptr;
    }
    impl->context = pa_context_new(pa_threaded_mainloop_get_api(impl->loop), kPulseClientName);
    if (!impl->context || pa_threaded_mainloop_start(impl->loop) < 0)
    {
        error = "no context for the sound server";
        return nullptr;
    }
    // Held from here on except during waits, so the callbacks are in place before the first change
    // of state can be handled.
    pa_threaded_mainloop_lock(impl->loop);
    pa_context_set_state_callback(impl->context, &Impl::OnState, impl);
    pa_context_set_subscribe_callback(impl->context, &Impl::OnEvent, impl);
    if (pa_context_connect(impl->context, server.empty() ? nullptr : server.c_str(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    {
        error = pa_strerror(pa_context_errno(impl->context));
        // Must come before the return, which destroys `hardware`: its destructor stops the loop,
        // and libpulse forbids that while the caller holds the lock.
        pa_threaded_mainloop_unlock(impl->loop);
        return nullptr;
    }
    for (;;)
    {
        const auto state = pa_context_get_state(impl->context);
        if (state == PA_CONTEXT_READY)
        {
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(state))
        {
            error = pa_strerror(pa_context_errno(impl->context));
            pa_threaded_mainloop_unlock(impl->loop);
            return nullptr;
        }
        pa_threaded_mainloop_wait(impl->loop);
    }
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
    // Subscribing before the first reading leaves no gap: a change made while the lists are being
    // read arrives as an event and causes another refresh.
    if (auto* operation = pa_context_subscribe(impl->context, mask, nullptr, nullptr))
    {
        pa_operation_unref(operation);
    }
    impl->StartRefresh();
    for (;;)
    {
        {
            // Held for the check alone. Keeping it during the wait below would block ApplyPending,
            // the very call that sets `loaded`.
            std::lock_guard<std::mutex> lock(impl->mutex);
            if (impl->loaded)
            {
                break;
            }
        }
        // A connection lost during the first reading never sets `loaded`; without this check the
        // loop would wait forever.
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(impl->context)))
        {
            error = pa_strerror(pa_context_errno(impl->context));
            pa_threaded_mainloop_unlock(impl->loop);
            return nullptr;
        }
        pa_threaded_mainloop_wait(impl->loop);
    }
    const char* connected = pa_context_get_server(impl->context);
    // Written before the object is handed out and not changed later, so Server() reads it without
    // a lock.
    impl->server = !server.empty() ? server : (connected ? connected : "");
    pa_threaded_mainloop_unlock(impl->loop);
    return hardware;
}

PulseAudioHardware::PulseAudioHardware(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

PulseAudioHardware::~PulseAudioHardware() = default;

const std::string& PulseAudioHardware::Server() const
{
    return m_impl->server;
}

pa_threaded_mainloop* PulseAudioHardware::MainLoop() const
{
    return m_impl->loop;
}

pa_context* PulseAudioHardware::Context() const
{
    return m_impl->context;
}

std::optional<std::vector<std::uint32_t>> PulseAudioHardware::DeviceIds() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (m_impl->lost)
    {
        return std::nullopt;
    }
    std::vector<std::uint32_t> result;
    for (const auto& device : m_impl->current.devices)
    {
        result.push_back(device.id);
    }
    return result;
}

// Ids are unique across both directions, so at most one pass finds the device, and exactly one of
// the two stream counts is 1.
std::optional<AudioDeviceInfo> PulseAudioHardware::Device(std::uint32_t deviceId) const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    for (const auto direction : {AudioDirection::Input, AudioDirection::Output})
    {
        if (const auto* device = m_impl->Find(deviceId, direction))
        {
            AudioDeviceInfo info;
            info.id = device->id;
            info.uid = device->name;
            info.name = device->description;
            info.inputStreams = direction == AudioDirection::Input ? 1 : 0;
            info.outputStreams = direction == AudioDirection::Output ? 1 : 0;
            return info;
        }
    }
    return std::nullopt;
}

// Gives 0, which is no device's id, when the server is lost, names no default or names one that is
// not in the lists.
std::uint32_t PulseAudioHardware::DefaultDevice(AudioDirection direction) const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    const auto& name = direction == AudioDirection::Output ? m_impl->current.defaultSink
                                                           : m_impl->current.defaultSource;
    for (const auto& device : m_impl->current.devices)
    {
        if (!m_impl->lost && device.direction == direction && device.name == name)
        {
            return device.id;
        }
    }
    return 0;
}

bool PulseAudioHardware::GetVolume(std::uint32_t deviceId, AudioDirection direction,
                                   std::uint32_t element, float& volume) const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    const auto* device = m_impl->Find(deviceId, direction);
    if (!device || !VolumeElementExists(*device, element))
    {
        return false;
    }
    volume = VolumeElementValue(*device, element);
    return true;
}

// Starts from the copy's volumes of all channels, because the server takes them only as a set. The
// device is looked up again after the answer: `current` may have been replaced during the wait.
bool PulseAudioHardware::SetVolume(std::uint32_t deviceId, AudioDirection direction,
                                   std::uint32_t element, float volume)
{
    pa_cvolume wanted{};
    std::uint32_t serverIndex = PA_INVALID_INDEX;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        const auto* device = m_impl->Find(deviceId, direction);
        if (!device || !VolumeElementExists(*device, element))
        {
            return false;
        }
        wanted = device->volume;
        serverIndex = device->serverIndex;
    }
    if (element == 0)
    {
        // Scales so that the loudest channel gets the wanted volume: 65536 and 32768 set to 0.5
        // become 32768 and 16384.
        pa_cvolume_scale(&wanted, PulseVolumeFromFraction(volume));
    }
    else
    {
        wanted.values[element - kFirstChannelElement] = PulseVolumeFromFraction(volume);
    }

    auto* context = m_impl->context;
    const bool accepted = m_impl->ApplySetting(
        [&](pa_context_success_cb_t callback, void* data)
        {
            return direction == AudioDirection::Output
                       ? pa_context_set_sink_volume_by_index(context, serverIndex, &wanted,
                                                             callback, data)
                       : pa_context_set_source_volume_by_index(context, serverIndex, &wanted,
                                                               callback, data);
        });
    if (!accepted)
    {
        return false;
    }

    // The copy takes the new volume at once, so that a read after this call
    // sees it; the server's own event then finds nothing new to report.
    std::vector<Impl::Report> reports;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        for (auto& device : m_impl->current.devices)
        {
            if (device.id == deviceId && device.direction == direction)
            {
                // Two lists of this one device let Diff find every element affected. Setting
                // element 1 of a stereo device can also move element 0, when that channel is or
                // becomes the loudest. If the device has gone meanwhile, nothing is reported.
                ServerLists before;
                before.devices.push_back(device);
                device.volume = wanted;
                ServerLists after;
                after.devices.push_back(device);
                reports = m_impl->Diff(before, after);
            }
        }
    }
    m_impl->Deliver(reports);
    return true;
}

bool PulseAudioHardware::GetMute(std::uint32_t deviceId, AudioDirection direction, bool& mute) const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    const auto* device = m_impl->Find(deviceId, direction);
    if (!device)
    {
        return false;
    }
    mute = device->mute;
    return true;
}

// Unlike a volume, the mute has a single value, so a comparison with the one read before sending
// replaces Diff. Setting the value that the device already has is still sent, but not reported.
bool PulseAudioHardware::SetMute(std::uint32_t deviceId, AudioDirection direction, bool mute)
{
    std::uint32_t serverIndex = PA_INVALID_INDEX;
    bool before = false;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        const auto* device = m_impl->Find(deviceId, direction);
        if (!device)
        {
            return false;
        }
        serverIndex = device->serverIndex;
        before = device->mute;
    }
    auto* context = m_impl->context;
    const bool accepted = m_impl->ApplySetting(
        [&](pa_context_success_cb_t callback, void* data)
        {
            return direction == AudioDirection::Output
                       ? pa_context_set_sink_mute_by_index(context, serverIndex, mute ? 1 : 0,
                                                           callback, data)
                       : pa_context_set_source_mute_by_index(context, serverIndex, mute ? 1 : 0,
                                                             callback, data);
        });
    if (!accepted)
    {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        for (auto& device : m_impl->current.devices)
        {
            if (device.id == deviceId && device.direction == direction)
            {
                device.mute = mute;
            }
        }
    }
    if (before != mute)
    {
        m_impl->Deliver({{Change::Mute, deviceId, direction, 0}});
    }
    return true;
}

}  // namespace klplatform
