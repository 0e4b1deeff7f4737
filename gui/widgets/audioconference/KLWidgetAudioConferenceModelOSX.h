#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/threads/SignalConnectionDeclarations.h"

namespace klgui
{

class KLWidgetAudioConferenceModel;

// The audio-conference model as the widget's views observe it: its
// signals republished as changes of named keys, always told on the main
// thread on a later turn, whichever thread changed the model.
//
// Keys: "phoneCost", "phoneNumber", "conferenceMode" (the main mode),
// "conferenceExtendedMode" (changes with "conferenceMode"), "conferenceText"
// and "organizer". Without a model the texts are empty, the modes 0 and
// the organizer flag false.
//
// Threads: the getters and the observers' list on any thread (a lock of
// its own, never held while an observer runs); observers run on the main
// thread and may remove themselves. The signal connections end with the
// object.
class KLWidgetAudioConferenceModelOSX
    : public std::enable_shared_from_this<KLWidgetAudioConferenceModelOSX>
{
public:
    static constexpr const char* kPhoneCost = "phoneCost";
    static constexpr const char* kPhoneNumber = "phoneNumber";
    static constexpr const char* kConferenceMode = "conferenceMode";
    static constexpr const char* kConferenceExtendedMode = "conferenceExtendedMode";
    static constexpr const char* kConferenceText = "conferenceText";
    static constexpr const char* kOrganizer = "organizer";

    using ModeChangeCallback = std::function<void(int mode)>;
    using Observer = std::function<void(const std::string& key)>;

    // Connects to `model`'s signals; `modeChange` takes a mode the user
    // chose (SetConferenceMode).
    static std::shared_ptr<KLWidgetAudioConferenceModelOSX> Create(
        std::shared_ptr<KLWidgetAudioConferenceModel> model, ModeChangeCallback modeChange);
    ~KLWidgetAudioConferenceModelOSX();
    KLWidgetAudioConferenceModelOSX(const KLWidgetAudioConferenceModelOSX&) = delete;
    KLWidgetAudioConferenceModelOSX& operator=(const KLWidgetAudioConferenceModelOSX&) = delete;

    std::shared_ptr<KLWidgetAudioConferenceModel> GetModel() const { return m_model; }

    // Tells the observers of `key` (and of the keys that depend on it) on
    // a later turn of the main thread.
    void PropertyChanged(const std::string& key);
    // The user's choice of the main mode: to the callback, not the model.
    void SetConferenceMode(int mode);

    std::wstring GetPhoneCost() const;
    std::wstring GetPhoneNumber() const;
    int GetConferenceMode() const;
    int GetConferenceExtendedMode() const;
    std::wstring GetConferenceText() const;
    bool IsOrganizer() const;

    std::uint64_t AddObserver(Observer observer);
    void RemoveObserver(std::uint64_t token);

private:
    KLWidgetAudioConferenceModelOSX(std::shared_ptr<KLWidgetAudioConferenceModel> model,
                                    ModeChangeCallback modeChange);
    void ConnectSignals();
    void Tell(const std::string& key);

    const std::shared_ptr<KLWidgetAudioConferenceModel> m_model;
    ModeChangeCallback m_modeChange;
    // Ended by the destructor.
    std::vector<boost::signals2::connection> m_connections;
    mutable std::mutex m_observerMutex;
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const Observer>>> m_observers;
    std::uint64_t m_lastToken = 0;
};

}  // namespace klgui
