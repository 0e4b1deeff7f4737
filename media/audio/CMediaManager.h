#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "media/audio/MediaEvents.h"

namespace klmultimedia
{

class CMediaCallbackHandle;

// The process-wide meeting point of media events: producers (camera, voice
// sender and receiver, level monitors) hand it a CallbackDescriptor and
// every registered CMediaCallbackHandle receives it; the two level kinds
// (255 input, 6 output) also go out as notifications of the default
// notification centre, which the audio device models observe. It also
// lends the camera its lock.
//
// The manager lives as long as somebody holds it: GetInstance keeps only a
// weak reference, so after the last holder let go the next call makes a
// new one.
//
// Threads: any thread may dispatch, post, register and unregister.
// DispatchCallback runs the callbacks (and posts the notification) on the
// calling thread, PostCallback on the main thread. No lock is held while a
// callback runs, so a callback may dispatch again or destroy its own
// handle, and a callback may still run once after its handle cleared it
// (when the clearing raced with a dispatch already under way).
class VoiceSender;

class CMediaManager : public IMediaCallbackPoster,
                      public std::enable_shared_from_this<CMediaManager>
{
public:
    using Callback = std::function<void(const CallbackDescriptor&)>;

    // The process-wide manager, created when none lives.
    static std::shared_ptr<CMediaManager> GetInstance();
    // The process-wide manager when one lives, else empty; never creates.
    static std::shared_ptr<CMediaManager> GetExistingInstance();

    ~CMediaManager() override;
    CMediaManager(const CMediaManager&) = delete;
    CMediaManager& operator=(const CMediaManager&) = delete;

    // Delivers the descriptor to every registered handle, in the order they
    // registered, then posts its level notification.
    void DispatchCallback(const CallbackDescriptor& descriptor);
    // Queues DispatchCallback of a copy on the main thread and returns at
    // once; the queued call holds the manager. Throws std::bad_weak_ptr when
    // the manager is not owned by a shared pointer.
    void PostCallback(const CallbackDescriptor& descriptor) override;

    std::recursive_mutex& GetCameraMutex() { return m_cameraMutex; }
    // Whether any session of either direction takes media commands of one
    // of `channels` (1 audio, 2 video), as the installed session directory
    // lists them.
    static bool IsChannelActiveInAnySession(std::uint32_t channels);
    // The meeting voice sender, held weakly: the manager's end terminates
    // it (the sender's own end would otherwise wait for its last holder).
    void SetVoiceSender(const std::weak_ptr<VoiceSender>& sender);
    // Asked by the version-3 voice command sender when it is made; nothing
    // in this build restricts it, so the answer is always false.
    bool IsVoiceCommandSenderRestricted() const { return false; }

private:
    friend class CMediaCallbackHandle;

    // Shared between a handle and the list, so that a dispatch that copied
    // the list keeps the entry of a handle destroyed meanwhile.
    struct HandleEntry
    {
        std::mutex mutex;
        Callback callback;
    };

    CMediaManager() = default;

    void AddEntry(const std::shared_ptr<HandleEntry>& entry);
    void RemoveEntry(const std::shared_ptr<HandleEntry>& entry);
    static void PostAudioLevelNotification(const CallbackDescriptor& descriptor);

    std::mutex m_listMutex;
    std::vector<std::shared_ptr<HandleEntry>> m_entries;
    std::recursive_mutex m_cameraMutex;
    std::mutex m_senderMutex;
    std::weak_ptr<VoiceSender> m_voiceSender;
};

}  // namespace klmultimedia
