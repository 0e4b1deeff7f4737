#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class SharedPointerContainer;
class SignalsConnection;

namespace klgui
{

class KLWidgetVideoAudioAdapter;

// The own tile's view of the video widget's audio adapter: the speaker and
// microphone states as the tile's buttons show them (-1 unavailable, 0 off,
// 1 on), observable under the keys "speakerState" and "microphoneState".
//
// The adapter's inactive (0) reads -1, on (1) reads 1, off (2) reads 0;
// setting 0 sets off, 1 sets on, any other value nothing. A wrapper
// without an adapter reads -1, ignores every setter and never notifies.
//
// Threads: getters, setters and observers on the main thread. The adapter's
// signals may fire on any thread: the wrapper only queues the observers'
// notification on the main thread, which reads the state again.
class KLWidgetVideoAudioAdapterOSX
    : public std::enable_shared_from_this<KLWidgetVideoAudioAdapterOSX>
{
public:
    static constexpr const char* kSpeakerStateKey = "speakerState";
    static constexpr const char* kMicrophoneStateKey = "microphoneState";
    static constexpr int kUnavailable = -1;
    static constexpr int kOff = 0;
    static constexpr int kOn = 1;

    using Observer = std::function<void(const std::string& key)>;
    using Token = std::uint64_t;

    static std::shared_ptr<KLWidgetVideoAudioAdapterOSX> InitWithAdapter(
        const std::shared_ptr<KLWidgetVideoAudioAdapter>& adapter);
    ~KLWidgetVideoAudioAdapterOSX();
    KLWidgetVideoAudioAdapterOSX(const KLWidgetVideoAudioAdapterOSX&) = delete;
    KLWidgetVideoAudioAdapterOSX& operator=(const KLWidgetVideoAudioAdapterOSX&) = delete;

    int GetSpeakerState() const;
    void SetSpeakerState(int value);
    int GetMicrophoneState() const;
    void SetMicrophoneState(int value);

    // The adapter; empty when the wrapper holds none.
    std::shared_ptr<KLWidgetVideoAudioAdapter> Adapter() const;
    std::shared_ptr<SharedPointerContainer> WidgetVideoAudioAdapter() const { return m_container; }
    std::shared_ptr<SignalsConnection> SpeakerConnection() const { return m_speakerConnection; }
    std::shared_ptr<SignalsConnection> MicrophoneConnection() const
    {
        return m_microphoneConnection;
    }

    // The observer hears the key whose state changed, on the main thread.
    Token AddObserver(Observer observer);
    void RemoveObserver(Token token);

    // The translations between the adapter's states and the button values.
    static int ButtonValueOfState(int adapterState);
    // Empty for a value that sets nothing.
    static std::optional<int> StateOfButtonValue(int value);

private:
    KLWidgetVideoAudioAdapterOSX() = default;
    void Connect(const std::shared_ptr<KLWidgetVideoAudioAdapter>& adapter);
    void Notify(const std::string& key);

    std::shared_ptr<SharedPointerContainer> m_container;
    std::shared_ptr<SignalsConnection> m_speakerConnection;
    std::shared_ptr<SignalsConnection> m_microphoneConnection;
    std::mutex m_observersMutex;
    std::map<Token, std::shared_ptr<Observer>> m_observers;
    Token m_nextToken = 1;
};

}  // namespace klgui
