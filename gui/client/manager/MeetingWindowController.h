#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/dialogs/KLWindowController.h"
#include "session/IEventHandler.h"

namespace klplatform
{
class EditableFieldView;
class HeadlessView;
class TextView;
}  // namespace klplatform

namespace klshared
{
class CConnectParam;
}

namespace klgui
{

namespace connecterrors
{
class ConnectFailureWatch;
}

// What the meeting window does outside itself: the product's (Product())
// or a test's.
struct MeetingWindowServices
{
    // A new connect parameter for a meeting (mode 9) with that identifier
    // text; its session manager lists it.
    std::function<std::shared_ptr<klshared::CConnectParam>(const std::wstring& meeting)> makeParam;
    // Starts the meeting connection; false when nothing started.
    std::function<bool(const std::shared_ptr<klshared::CConnectParam>& param)> connect;
    // The join under way stops before the call returns (its login, or the
    // session it made before the meeting's participants arrived); false
    // when there is neither.
    std::function<bool(std::uint32_t sessionID)> leave;
    // The display name a join sends ("Meeting_UserName"): read when the
    // window opens, written when the person changes it.
    std::function<std::wstring()> readName;
    std::function<void(const std::wstring& name)> storeName;
    // Hands work to the main thread.
    std::function<void(std::function<void()>)> post;
    // Tells `ended` the session ID of each outgoing session that ends, until
    // the returned holder goes; may be empty.
    std::function<std::shared_ptr<void>(std::function<void(std::uint32_t sessionID)> ended)>
        watchSessionEnds;

    // The outgoing session manager, the client sessions, the user defaults
    // and the main-thread dispatcher of this process.
    static MeetingWindowServices Product();
};

// The window "Meeting", where a person hosts a new meeting or joins one by
// its ID and password under the name of the field "Name"; the line
// "Meeting" says in a sentence how far the meeting got ("Not in a meeting",
// "Joining m301-000-001…", "In meeting m301-000-001", refused with the
// reason, given up, ended), and "Leave" gives up a join under way. While
// the meeting is joined or held the join form gives way to that line. Once in the meeting its
// control panel is where the participants are listed, handled and shown a connection's information,
// and where the meeting is left or ended for everyone. A button that
// cannot act in the current state is marked unavailable with the reason.
//
// The meeting's voice and video are the panel's audio-conference and video
// widgets'.
//
// The window follows one meeting at a time, the one its last Host or Join
// started, through the participant events of the process's hub; a refused
// connection shows its reason.
//
// Threads: made, shown and acted on on the main thread; events and refusals
// arrive on any thread and move to the main thread through the services'
// poster. Always owned by a shared pointer; the posted work holds it weakly.
class MeetingWindowController : public KLWindowController, public klshared::IEventHandler
{
public:
    static constexpr const char* kTitle = "Meeting";

    // Where the meeting is, as the line "Meeting" says it.
    enum class State
    {
        None,
        Connecting,
        InMeeting,
        Refused,
        Left,
        Ended,
    };

    // A controller registered for the hub's participant and session-end
    // events and for refused connections.
    static std::shared_ptr<MeetingWindowController> Create(MeetingWindowServices services);
    // The process's window, made with the product's services on first use
    // and kept until ReleaseShared (closing only hides it), shown. Main
    // thread.
    static void ShowShared();
    // Drops the process's window (the interface's shutdown).
    static void ReleaseShared();

    struct PrivateTag
    {
    };
    MeetingWindowController(PrivateTag, MeetingWindowServices services);
    ~MeetingWindowController() override;

    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    State GetState() const { return m_state; }

private:
    void Build();
    void Register();
    void Host();
    void Join();
    void Leave();
    void StartMeeting(const std::wstring& identifier, State connectingState);
    void Refused(const std::wstring& partnerID, const std::wstring& message);
    void SessionEnded(std::uint32_t sessionID);
    void ParticipantsChanged();
    // The lines and the buttons from the state and the participant manager.
    void Refresh();
    void RefreshMeetingLine();
    void RefreshButtons();
    // Runs `work` on the main thread while this controller lives.
    void OnMainThread(std::function<void(MeetingWindowController&)> work);

    const MeetingWindowServices m_services;
    std::unique_ptr<connecterrors::ConnectFailureWatch> m_failureWatch;
    std::shared_ptr<void> m_sessionEndWatch;
    std::shared_ptr<klplatform::EditableFieldView> m_meetingField;
    std::shared_ptr<klplatform::EditableFieldView> m_passwordField;
    std::shared_ptr<klplatform::EditableFieldView> m_nameField;
    std::shared_ptr<klplatform::TextView> m_headline;
    std::shared_ptr<klplatform::TextView> m_meetingLine;
    std::shared_ptr<klplatform::TextView> m_inMeetingNote;
    // The join form's captions and fields, hidden while in a meeting.
    std::vector<std::shared_ptr<klplatform::HeadlessView>> m_formViews;

    // Main thread only.
    std::string m_typedMeeting;
    std::string m_password;
    State m_state = State::None;
    std::wstring m_refusal;
    std::shared_ptr<klshared::CConnectParam> m_param;
};

}  // namespace klgui
