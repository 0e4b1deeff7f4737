#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "session/IEventHandler.h"
#include "session/connect/CConnectParam.h"

namespace klgui
{

class CServerClientBaseGUI;

// The whole state of a session's audio-conference widget (type 2): the
// voice microphone and speaker, the conference mode the organizer chose
// (none, voice over the connection, a telephone conference), the telephone
// conference's session number, the dial-in list with the chosen entry and
// the texts made of them. The platform-neutral widget feeds it; the
// platform widget, its views and the video widget's audio adapter read it
// and follow its signals.
//
// It hears two participant events of the process's hub: a change of the own
// participant's role (the organizer view follows it) and of the own rights
// of subject 3 (the right to speak).
//
// Threads: any. One state mutex guards the state; the session-number flag
// has its own mutex with the condition WaitForSessionNumber waits on. The
// setters release the lock before they raise a signal, so a slot runs on
// the setter's thread and may call back into the model; a slot must not
// destroy the model.
class KLWidgetAudioConferenceModel
    : public klshared::IEventHandler,
      public std::enable_shared_from_this<KLWidgetAudioConferenceModel>
{
public:
    // The microphone's and the speaker's state.
    enum AudioState : std::int32_t
    {
        Off = 0,    // not connected: the views offer to connect the device
        On = 1,     // active: the level is shown
        Muted = 2,  // connected, muted
    };

    // The effective conference modes the views follow.
    static constexpr std::int32_t kModeNone = 0;
    static constexpr std::int32_t kModeVoIP = 1;
    static constexpr std::int32_t kModeTelephone = 2;
    static constexpr std::int32_t kModeCustomText = 3;
    static constexpr std::int32_t kModeOther = 4;

    // A telephone list older than this many seconds is fetched again.
    static constexpr std::uint64_t kTelephoneListLifetimeSeconds = 86400;

    // One dial-in entry: the country ID, its name, dial code, telephone
    // number and cost, and a value carried along.
    using TelephoneEntry = klshared::ConferencePhoneNumber;
    using TelephoneList = std::vector<TelephoneEntry>;
    // Seconds of a monotonic clock (tests set their own).
    using Clock = std::function<std::uint64_t()>;

    using Slot = std::function<void()>;
    // Gets the state before the change.
    using AudioStateSlot = std::function<void(AudioState previous)>;
    using VoIPModeSlot = std::function<void(bool active)>;

    // Registers the new model on the hub for the events 1006 and 1022.
    // `clock` stamps the telephone list; the process's monotonic clock when
    // empty.
    static std::shared_ptr<KLWidgetAudioConferenceModel> Create(Clock clock = {});
    ~KLWidgetAudioConferenceModel() override;

    // Stops hearing the hub and ends every connection of the signals; the
    // widget's destructor calls it (also the destructor does).
    void Detach();

    // The session the widget serves; raises OrganizerChanged.
    void SetSession(const std::weak_ptr<CServerClientBaseGUI>& session);
    std::shared_ptr<CServerClientBaseGUI> GetSession() const;
    // True without a live session; in remote control the outgoing side; in
    // any other session the own participant's organizer role (true without
    // a participant manager).
    bool IsOrganizer() const;
    // A meeting (connection mode 9) with more than one participant.
    bool IsMeetingWithOtherParticipants() const;
    boost::signals2::connection ConnectOrganizerChanged(const Slot& slot);
    // The flag the partner's conference command reports; raises
    // OrganizerChanged when it changes.
    void SetPartnerConferenceFlag(bool flag);
    bool GetPartnerConferenceFlag() const { return m_partnerConferenceFlag; }

    bool HasSessionNumber() const;
    // One timed wait: true when SetSessionNumber woke it (also with an empty
    // number), false after `milliseconds`.
    bool WaitForSessionNumber(int milliseconds);
    void SetSessionNumber(const std::wstring& number);
    std::wstring GetSessionNumber() const;
    boost::signals2::connection ConnectSessionNumberChanged(const Slot& slot);

    // Not empty, stamped, and stamped at most a day ago by the clock.
    bool IsTelephoneListValid() const;
    // Stamps the list with the clock, raises TelephoneListChanged, then
    // updates the phone number and cost of the chosen entry.
    void SetTelephoneList(const TelephoneList& list);
    TelephoneList GetTelephoneList() const;
    boost::signals2::connection ConnectTelephoneListChanged(const Slot& slot);

    void SetPhoneNumber(const std::wstring& number);
    std::wstring GetPhoneNumber() const;
    boost::signals2::connection ConnectPhoneNumberChanged(const Slot& slot);
    void SetPhoneCost(const std::wstring& cost);
    std::wstring GetPhoneCost() const;
    boost::signals2::connection ConnectPhoneCostChanged(const Slot& slot);

    // The chosen entry of the telephone list; -1 for none.
    void SetSelectedIndex(std::int32_t index);
    std::int32_t GetSelectedIndex() const;
    boost::signals2::connection ConnectSelectedIndexChanged(const Slot& slot);

    void SetCustomConferenceText(const std::wstring& text);
    std::wstring GetCustomConferenceText() const;
    boost::signals2::connection ConnectCustomConferenceTextChanged(const Slot& slot);
    // The text shown where neither the voice nor the telephone view applies.
    std::wstring GetConferenceText() const;
    boost::signals2::connection ConnectConferenceTextChanged(const Slot& slot);

    // Sets the effective mode (mode 4 resolves to voice when the own
    // participant may send audio, else none) and the selection and main
    // mode that go with the request; keepCurrent keeps the effective mode.
    // Raises ModeChanged.
    void SetExtendedMode(std::int32_t mode, bool keepCurrent);
    // 0 instead of 2 while the setting "LanOnly" is on.
    std::int32_t GetExtendedMode() const;
    void SetSelection(std::int32_t selection, bool notify);
    // 0 instead of 1 while "LanOnly" is on.
    std::int32_t GetSelection() const;
    void SetMainMode(std::int32_t mode, bool notify);
    std::int32_t GetMainMode() const;
    boost::signals2::connection ConnectModeChanged(const Slot& slot);

    void SetSpeakingAllowed(bool allowed);
    bool IsSpeakingAllowed() const;
    void SetSending(bool sending);
    bool IsSending() const;
    bool IsAudioEnabled() const { return true; }
    void SetMicOnWhenSessionAttached(bool on);
    bool IsMicOnWhenSessionAttached() const;
    // Read only when the own right to speak changes.
    void SetMicOnWhenAllowed(bool on);
    bool IsMicOnWhenAllowed() const;

    // Each stores a changed state and then signals the previous one.
    void SetMicrophoneState(AudioState state);
    AudioState GetMicrophoneState() const;
    boost::signals2::connection ConnectMicrophoneStateChanged(const AudioStateSlot& slot);
    void SetSpeakerState(AudioState state);
    AudioState GetSpeakerState() const;
    boost::signals2::connection ConnectSpeakerStateChanged(const AudioStateSlot& slot);

    // The localised name of the entry's dial code, else the entry's own.
    std::wstring GetCountryName(const TelephoneEntry& entry) const;

    // Connects, then reports the voice mode at once when it changed since
    // the last report.
    boost::signals2::connection ConnectVoIPModeChanged(const VoIPModeSlot& slot);

    // 1022 (role of the own participant changed) and 1006 (own rights of
    // subject 3 changed).
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    struct PrivateTag
    {
    };
    KLWidgetAudioConferenceModel(PrivateTag, Clock clock);

private:
    struct Signals;

    std::uint64_t Now() const;
    void UpdatePhoneNumberAndCost();
    void UpdateConferenceText();
    void UpdateVoIPMode();
    bool AmIAllowedToSpeak() const;

    const Clock m_clock;
    mutable std::mutex m_stateMutex;
    std::uint64_t m_listTimestamp = 0;
    mutable std::mutex m_flagMutex;
    bool m_hasSessionNumber = false;
    std::condition_variable m_sessionNumberCondition;
    const std::map<std::wstring, std::wstring> m_countryNames;
    TelephoneList m_telephoneList;
    std::wstring m_sessionNumber;
    std::wstring m_phoneNumber;
    std::wstring m_phoneCost;
    std::wstring m_customConferenceText;
    std::wstring m_conferenceText;
    std::int32_t m_selectedIndex = -1;
    std::int32_t m_extendedMode = kModeNone;
    std::int32_t m_selection = 3;
    std::int32_t m_mainMode = 0;
    bool m_speakingAllowed = false;
    bool m_sending = false;
    bool m_micOnWhenSessionAttached = false;
    bool m_micOnWhenAllowed = false;
    AudioState m_microphoneState = Off;
    AudioState m_speakerState = Off;
    std::weak_ptr<CServerClientBaseGUI> m_session;
    std::atomic<bool> m_partnerConferenceFlag{false};
    std::atomic<bool> m_voipActive{false};
    std::unique_ptr<Signals> m_signals;
};

}  // namespace klgui
