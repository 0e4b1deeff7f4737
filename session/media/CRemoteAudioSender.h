#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace klhelper
{
class BCommand;
}

namespace klgui
{
class CServerClientBaseGUI;
}

namespace klmultimedia
{

class CRemoteAudioSender;

// Captures this computer's sound for a remote-audio sender: the media
// layer installs a factory (SetRemoteAudioCaptureFactory); the capture
// hands the set-up (session command 74) and the sound data (73) it makes to
// the sender's Deliver.
class IRemoteAudioCapture
{
public:
    virtual ~IRemoteAudioCapture() = default;
    // Starts capturing at the rate value (0 automatic, 125000 or 32000);
    // false when it cannot.
    virtual bool Start(std::uint32_t rate) = 0;
    virtual void Stop() = 0;
    virtual void SetRate(std::uint32_t rate) = 0;
};
using RemoteAudioCaptureFactory =
    std::function<std::unique_ptr<IRemoteAudioCapture>(CRemoteAudioSender& sender)>;
// Process-wide; empty removes it. Any thread.
void SetRemoteAudioCaptureFactory(RemoteAudioCaptureFactory factory);

// The sender of this computer's sound to the partner of one session (remote
// audio). It holds the session weakly, sends what its capture makes to the
// partner and hands the same commands to its subscribers (the session
// recorder). Without a capture of the media layer it cannot start: Start
// logs a warning and answers false.
//
// Threads: any thread; one mutex guards the state and the subscribers and
// is never held while a command is sent or a subscriber called. A
// subscriber must not end its own subscription from inside its call.
class CRemoteAudioSender : public std::enable_shared_from_this<CRemoteAudioSender>
{
public:
    using OutputSlot = std::function<void(const klhelper::BCommand& command)>;

    // Ends its subscription when released or reset; the sender may be gone.
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription(std::weak_ptr<CRemoteAudioSender> sender, std::uint64_t id);
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();
        void Reset();
        bool IsConnected() const;

    private:
        std::weak_ptr<CRemoteAudioSender> m_sender;
        std::uint64_t m_id = 0;
    };

    explicit CRemoteAudioSender(std::weak_ptr<klgui::CServerClientBaseGUI> session);
    ~CRemoteAudioSender();

    // Starts capturing; true when it runs (also when it ran already).
    bool Start();
    void Stop();
    bool IsRunning() const;
    // The rate value of the display quality (0, 125000 or 32000).
    void SetRate(std::uint32_t rate);
    std::uint32_t GetRate() const;

    // The recorder's access to what the sender makes.
    Subscription Subscribe(OutputSlot slot);
    bool IsSubscribed(std::uint64_t id) const;
    // A command of the capture: to the session's partner, then to every
    // subscriber.
    void Deliver(const klhelper::BCommand& command);

private:
    void Unsubscribe(std::uint64_t id);

    const std::weak_ptr<klgui::CServerClientBaseGUI> m_session;
    mutable std::mutex m_mutex;
    bool m_running = false;
    std::uint32_t m_rate = 0;
    std::unique_ptr<IRemoteAudioCapture> m_capture;
    std::uint64_t m_nextID = 1;
    std::map<std::uint64_t, OutputSlot> m_subscribers;
};

}  // namespace klmultimedia
