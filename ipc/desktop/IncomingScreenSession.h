#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/identity/ParticipantIdentifier.h"
#include "core/threads/CEvent.h"
#include "core/wire/BCommand.h"
#include "ipc/desktop/ScreenUpdateSender.h"
#include "ipc/desktop/input/PartnerInputGate.h"
#include "ipc/desktop/screen/ScreenSource.h"
#include "ipc/desktop/screen/SyntheticScreen.h"

namespace klhelper
{
class CThread;
}

namespace klshared
{

class CGeneralSocket;
class DesktopInput;

// What the desktop process does for an incoming session once its partner
// login has handed the session on: it tells the partner about this side
// (the connection information the caller built), shows the partner the
// synthetic screen, a frame every `frameInterval` (on a fixed schedule: a
// frame that took long is followed by the next at once), and records the
// partner's key and mouse commands in the log ("Desktop process: input
// <line>", the lines of InputRecorder) in the order they arrive. Each key
// command counts: the next frame shows the count, as a desktop shows what
// was typed. With this side's access record the partner's input counts only
// while the session's record allows remote control (PartnerInputGate); a
// refused command is logged ("Desktop process: refused input <line>") and
// neither recorded nor counted. With a display, the partner's input is
// also posted to it (DesktopInput), and whatever is still held is let go
// when the session ends. A partner who controls the screen may choose its
// resolution among those it offers; the size from before comes back when
// the session ends. The partner in control may switch off the input of the
// person at the display, and show that person a black screen as well while
// the partner still sees the desktop; the session's end gives both back.
// The session ends when its channel closes or
// on Stop; the screen statistics are logged then. A meeting that this side
// presents to gets the same screen on its screen stream.
//
// Threads: Start, Stop and the destructor on the owner's thread; the screen
// runs on a thread of its own and the partner's commands are read on
// another. Stop joins both and calls nothing back.
class IncomingScreenSession
{
public:
    struct Options
    {
        std::uint32_t width = 1024;
        std::uint32_t height = 640;
        std::chrono::microseconds frameInterval{100000};
        // For a while after the partner's input the screen is looked at
        // this often, so that the partner sees what its keys and clicks do
        // sooner than the next frame would show; zero: at the frame interval.
        std::chrono::microseconds inputFrameInterval{0};
        // For a while after a frame that sent a change the screen is looked
        // at this often, for a screen that changes at a pace of its own and
        // costs next to nothing to look at unchanged; zero: at the frame
        // interval.
        std::chrono::microseconds changingFrameInterval{0};
        int quality = 80;
        SyntheticScreen::Motion motion = SyntheticScreen::Motion::Block;
        // This side's access record: the session offers it to the partner,
        // takes the partner's answer, and drops the partner's key and mouse
        // commands while their record does not allow remote control. None:
        // every command is taken (a meeting governs its rights itself).
        std::optional<klclientbase::RCAccessControl> localAccess;
        // The screen goes to every participant of the session's meeting
        // (this side presents) rather than to one partner.
        bool toMeeting = false;
        // The screen shown; none: the pattern screen of the size and motion
        // above.
        std::shared_ptr<ScreenSource> screen;
        // Where the partner's input goes once allowed, besides the log;
        // none: only the log (the pattern screen).
        std::shared_ptr<DesktopInput> input;
        // Called on the screen thread once the screen turned into the
        // pattern screen during the session (the desktop stopped being
        // shared), with why in words, after the partner was told.
        std::function<void(const std::wstring&)> patternScreenChanged;
    };

    IncomingScreenSession(std::shared_ptr<CGeneralSocket> socket,
                          klhelper::ParticipantIdentifier partner,
                          klhelper::BCommand connectionInformation, Options options);
    ~IncomingScreenSession();
    IncomingScreenSession(const IncomingScreenSession&) = delete;
    IncomingScreenSession& operator=(const IncomingScreenSession&) = delete;

    void Start();
    // Ends both threads (closing nothing: the channel belongs to the session).
    void Stop();
    // True once the channel has closed under the session.
    bool HasEnded() const { return m_ended; }

    ScreenUpdateSender::Statistics GetStatistics() const;

private:
    void RunScreen();
    // A copy to send: sending stamps it with the channel's values.
    klhelper::BCommand ConnectionInformation() const;
    // Tells the partner when the screen locks or shows the desktop again
    // (the screen thread's).
    void TellLock();
    // Tells the partner, with the connection information, why it sees the
    // pattern screen once the desktop stopped being shared (the screen
    // thread's).
    void TellPatternScreen();
    // Whether the partner's input came within the input look duration.
    bool InputIsRecent() const;
    void RunInput();
    void TakeInput(const klhelper::BCommand& command);
    // The partner chose a size for this screen (the input thread's).
    void TakeResolutionChoice(const klhelper::BCommand& command);
    // The partner switches the local input off or on (the input thread's).
    void TakeLocalInputChoice(const klhelper::BCommand& command);
    // Answers the state reached: the input stays on where it cannot be
    // blocked, and the screen without black where it cannot be.
    std::uint32_t SetLocalInput(std::uint32_t wanted);
    // A block the desktop gave up by itself (its keeper gone) is ended here
    // too and told to the partner (the input thread's).
    void KeepLocalInputStateTrue();
    // The partner hears the local input's state in the connection information.
    void TellLocalInputState(std::uint32_t state);

    const std::shared_ptr<CGeneralSocket> m_socket;
    const Options m_options;
    // Read by the screen thread, its input state set by the input thread.
    mutable std::mutex m_informationMutex;
    klhelper::BCommand m_connectionInformation;
    const klhelper::ParticipantIdentifier m_partner;
    std::unique_ptr<PartnerInputGate> m_gate;
    ScreenUpdateSender m_sender;
    // One event a thread: a timed wait leaves its own mark behind.
    klhelper::CEvent m_stopScreen{false};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_ended{false};
    // The partner's key commands so far.
    std::atomic<std::uint32_t> m_keys{0};
    // What the partner last heard of the screen's lock (the screen thread's).
    bool m_toldLocked = false;
    // When the partner's input was last posted (steady clock ticks).
    std::atomic<std::int64_t> m_lastInput{0};
    // Set when the channel has a command for the input thread, and by Stop;
    // the channel's notification holds it only while it runs.
    const std::shared_ptr<klhelper::CEvent> m_inputArrived =
        std::make_shared<klhelper::CEvent>(false);
    std::unique_ptr<klhelper::CThread> m_screenThread;
    std::unique_ptr<klhelper::CThread> m_inputThread;
};

}  // namespace klshared
