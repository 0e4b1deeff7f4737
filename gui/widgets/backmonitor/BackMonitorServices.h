#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "settings/records/TQualitySettingsStruct.h"

namespace klhelper
{
class BCommand;
}

namespace klgui
{

class CServerClientBaseGUI;
class IKLWidgetBackmonitor;
class ILocalDesktop;

// The recording of the incoming meeting session as the back monitor drives
// it: the session's recorder (when it has one) and the session's value
// store at the service. Threads: the main thread.
class IBackMonitorRecording
{
public:
    // The recorder's states; kNoRecorder when the session has none.
    static constexpr int kNoRecorder = 0;
    static constexpr int kRecording = 1;
    static constexpr int kPaused = 2;
    static constexpr int kStopped = 3;
    static constexpr int kStarting = 4;

    virtual ~IBackMonitorRecording() = default;
    virtual int GetRecorderState() const = 0;
    // Start or resume into `directory` with the store mode; false when it
    // did not start (or there is no recorder).
    virtual bool StartRecording(int mode, const std::wstring& directory) = 0;
    virtual bool StopRecording() = 0;
    virtual bool PauseRecording() = 0;
    // A value of the session at the service (its pseudo socket); false
    // without a socket.
    virtual bool SetSessionValue(std::uint32_t key, std::int64_t value) = 0;
};

// What the back monitor needs of the layers above the widget framework
// (the incoming side's recorders and sessions, the outgoing side's quality
// dialog). The program installs it at start-up (the incoming side's
// FillIncomingBackMonitorServices, the dialog from the outgoing side); an
// empty entry answers empty or does nothing, and the caller logs what it
// could not do. Any thread.
struct BackMonitorServices
{
    // The copy of this computer's screen that the session's recorder keeps;
    // empty for a session without one (the outgoing side).
    std::function<std::shared_ptr<ILocalDesktop>(const std::shared_ptr<CServerClientBaseGUI>&)>
        localDesktop;
    // Asks the session's recorder to report its screen format to the back
    // monitor given (DesktopFormatChanged, requestSize true). The widget is
    // handed over, so that the recorder need not look it up while it may
    // be making it.
    std::function<void(const std::shared_ptr<CServerClientBaseGUI>&,
                       const std::shared_ptr<IKLWidgetBackmonitor>&)>
        reportDesktopFormat;
    // The session of that ID among every session of the process; empty
    // when none.
    std::function<std::shared_ptr<CServerClientBaseGUI>(std::uint32_t sessionID)> findSession;
    // Passes a connection parameter to every incoming session.
    std::function<void(std::uint32_t key, std::int64_t value)> setSocketParameterForAll;
    // The recording of the incoming meeting session; empty without one.
    std::function<std::shared_ptr<IBackMonitorRecording>()> meetingRecording;
    // The local participant of the outgoing session becomes the presenter.
    std::function<void(const std::shared_ptr<CServerClientBaseGUI>&)> nominateOwnPresenter;
    // Opens the custom quality dialog over the record, not waited for; the
    // second argument gets the edited record when the person confirms it.
    // Main thread.
    std::function<void(const klshared::TQualitySettingsStruct&,
                       std::function<void(const klshared::TQualitySettingsStruct&)>)>
        showCustomQualityDialog;
};

void SetBackMonitorServices(BackMonitorServices services);
// A copy of the installed services.
BackMonitorServices GetBackMonitorServices();

}  // namespace klgui
