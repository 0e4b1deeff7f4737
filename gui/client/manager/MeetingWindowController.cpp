#include "gui/client/manager/MeetingWindowController.h"

#include <utility>

#include "core/identity/SessionIdentifier.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/client/login/ConnectErrors.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "gui/widgets/audio/AudioWindowController.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/process/SharedSlot.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{
namespace
{

// Room for the form and four buttons in a row.
constexpr klplatform::WindowFrame kMeetingFrame = {0, 0, 640, 400};

const char* const kHostButton = "Host";
const char* const kJoinButton = "Join";
const char* const kLeaveButton = "Leave";
const char* const kAudioButton = "Audio";
// The headline of the join dialog, and of the window once it shows a
// meeting.
const char* const kJoinHeadline = "Host or join a meeting";
const char* const kMeetingHeadline = "Meeting";

// The events after which the participant lines are read anew.
constexpr klshared::eEventType kParticipantEvents[] = {
    klshared::EVENT_MEETING_NEW_PARTICIPANT,
    klshared::EVENT_MEETING_REMOVED_PARTICIPANT,
    klshared::EVENT_MEETING_PROPERTY_CHANGE,
    klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED,
};

// Where the person stands, as one sentence with the meeting's ID
// (`meeting`; empty for a new meeting that has none yet).
std::string MeetingSentence(MeetingWindowController::State state, const std::string& meeting,
                            const std::string& refusal)
{
    using State = MeetingWindowController::State;
    const std::string named = meeting.empty() ? std::string("the new meeting") : meeting;
    switch (state)
    {
        case State::None:
            return "Not in a meeting";
        case State::Connecting:
            return meeting.empty() ? "Starting a new meeting\u2026"
                                   : "Joining " + meeting + "\u2026";
        case State::InMeeting:
            return meeting.empty() ? "In a new meeting" : "In meeting " + meeting;
        case State::Refused:
            return "Could not join " + named + (refusal.empty() ? "" : ": " + refusal);
        case State::Left:
            return "You stopped joining " + named;
        case State::Ended:
            return "Meeting " + (meeting.empty() ? std::string("ended") : meeting + " ended");
    }
    return "";
}

// The identifier a person typed: "m12-345-678", or its digits alone (with
// or without the dashes) as the meeting's invitation shows them.
klhelper::MeetingIdentifier TypedMeeting(const std::string& typed)
{
    std::wstring text = klhelper::Utf8ToWString(typed);
    const std::size_t first = text.find_first_not_of(L" \t");
    if (first != std::wstring::npos && text[first] >= L'0' && text[first] <= L'9')
    {
        text.insert(first, 1, L'm');
    }
    return klhelper::MeetingIdentifier(text);
}

bool IsUsableMeeting(const klhelper::MeetingIdentifier& meeting)
{
    return !meeting.IsSpecial() && meeting.GetNumber() != 0;
}

// The process's window: it keeps the meeting it follows while closed, so
// that opening it again shows the meeting still.
klplatform::SharedSlot<MeetingWindowController>& SharedSlot()
{
    static klplatform::SharedSlot<MeetingWindowController> slot;
    return slot;
}

}  // namespace

std::shared_ptr<MeetingWindowController> MeetingWindowController::Create(
    MeetingWindowServices services)
{
    auto controller = std::make_shared<MeetingWindowController>(PrivateTag{}, std::move(services));
    controller->Register();
    return controller;
}

void MeetingWindowController::ShowShared()
{
    SharedSlot().GetOrCreate([] { return Create(MeetingWindowServices::Product()); })->ShowWindow();
}

void MeetingWindowController::ReleaseShared()
{
    SharedSlot().Set(nullptr);
}

MeetingWindowController::MeetingWindowController(PrivateTag, MeetingWindowServices services)
    : KLWindowController(kTitle), m_services(std::move(services))
{
    Build();
}

MeetingWindowController::~MeetingWindowController()
{
    // No refusal is heard once the watch is gone; none is in progress after.
    m_failureWatch.reset();
    for (const auto type : kParticipantEvents)
    {
        GetHub()->TryUnregisterEvent(type, this);
    }
    GetHub()->TryUnregisterEvent(klshared::EVENT_SESSION_TERMINATE, this);
}

void MeetingWindowController::Build()
{
    const auto& window = GetWindow();
    window->SetFrame(kMeetingFrame);
    const auto stack = AddDialogStack(*window, 10);
    m_headline =
        std::make_shared<klplatform::TextView>("", kJoinHeadline, klplatform::TextStyle::Headline);
    stack->AddArranged(m_headline, klplatform::ViewAlignment::Fill);

    // The fields one below the other, each under its caption, as the
    // meeting panel's join form has them.
    m_meetingField = std::make_shared<klplatform::EditableFieldView>("Meeting ID");
    m_meetingField->SetPlaceholder("m123-456-789");
    m_passwordField = std::make_shared<klplatform::EditableFieldView>("Password", true);
    m_passwordField->SetPlaceholder("The meeting's password, if it has one");
    m_nameField = std::make_shared<klplatform::EditableFieldView>("Name");
    m_nameField->SetPlaceholder("The name the others see");
    if (m_services.readName)
    {
        m_nameField->SetText(klhelper::WStringToUtf8(m_services.readName()));
    }
    // The edits arrive on the main thread (a person's typing, the `set`
    // line), where the controller's state lives.
    m_meetingField->SetEditHandler(
        [this](const std::string& text)
        {
            m_typedMeeting = text;
            RefreshButtons();
        });
    m_passwordField->SetEditHandler([this](const std::string& text) { m_password = text; });
    m_nameField->SetEditHandler(
        [this](const std::string& text)
        {
            if (m_services.storeName)
            {
                m_services.storeName(klhelper::Utf8ToWString(text));
            }
        });
    // The sentence of where the person stands first: it stays while the
    // form below gives way to the meeting.
    m_meetingLine =
        std::make_shared<klplatform::TextView>("Meeting", "", klplatform::TextStyle::Body);
    m_meetingLine->SetSelectable(true);
    m_meetingLine->SetWraps(true);
    stack->AddArranged(m_meetingLine, klplatform::ViewAlignment::Fill);
    m_inMeetingNote = std::make_shared<klplatform::TextView>(
        "", "The participants, their video and the voice are in the meeting's control panel.",
        klplatform::TextStyle::Caption);
    m_inMeetingNote->SetWraps(true);
    stack->AddArranged(m_inMeetingNote, klplatform::ViewAlignment::Fill);
    const auto addField =
        [this, &stack](const char* caption, const std::shared_ptr<klplatform::HeadlessView>& field)
    {
        // Unnamed: a caption prints nothing.
        const auto text =
            std::make_shared<klplatform::TextView>("", caption, klplatform::TextStyle::Caption);
        stack->AddArranged(text, klplatform::ViewAlignment::Fill);
        stack->AddArranged(field, klplatform::ViewAlignment::Fill);
        m_formViews.push_back(text);
        m_formViews.push_back(field);
    };
    addField("Meeting ID", m_meetingField);
    addField("Password", m_passwordField);
    addField("Your name", m_nameField);

    window->SetInitialFirstResponder(m_meetingField);
    // A plain dialog, as the interface's other small windows: no product
    // background behind the form.
    window->Center();
    Refresh();
}

void MeetingWindowController::Register()
{
    const std::shared_ptr<klshared::IEventHandler> handler =
        std::static_pointer_cast<MeetingWindowController>(shared_from_this());
    for (const auto type : kParticipantEvents)
    {
        GetHub()->RegisterEvent(type, handler);
    }
    GetHub()->RegisterEvent(klshared::EVENT_SESSION_TERMINATE, handler);
    // The end of the meeting's session (left, or ended by its organiser)
    // comes from the list of outgoing sessions, not from the hub.
    if (m_services.watchSessionEnds)
    {
        // Weakly and with its own poster: a session may end on another
        // thread while this window goes.
        const std::weak_ptr<KLWindowController> weak = weak_from_this();
        m_sessionEndWatch = m_services.watchSessionEnds(
            [weak, post = m_services.post](std::uint32_t sessionID)
            {
                auto ended = [weak, sessionID]
                {
                    if (const auto self = weak.lock())
                    {
                        static_cast<MeetingWindowController&>(*self).SessionEnded(sessionID);
                    }
                };
                if (post)
                {
                    post(ended);
                }
                else
                {
                    ended();
                }
            });
    }
    m_failureWatch = std::make_unique<connecterrors::ConnectFailureWatch>(
        [this](const std::wstring& partnerID, const connecterrors::ConnectError& error)
        {
            OnMainThread([partnerID, message = error.message](MeetingWindowController& self)
                         { self.Refused(partnerID, message); });
        });
}

void MeetingWindowController::HandleEvent(klshared::eEventType type,
                                          std::shared_ptr<klshared::CEventProperties> properties)
{
    if (type == klshared::EVENT_SESSION_TERMINATE)
    {
        if (!properties)
        {
            return;
        }
        const auto sessionID =
            static_cast<std::uint32_t>(properties->GetInt(klshared::PROPERTY_SESSION_ID));
        OnMainThread([sessionID](MeetingWindowController& self) { self.SessionEnded(sessionID); });
        return;
    }
    OnMainThread([](MeetingWindowController& self) { self.ParticipantsChanged(); });
}

void MeetingWindowController::OnMainThread(std::function<void(MeetingWindowController&)> work)
{
    // Weakly, without shared_from_this: a refusal may arrive on a login
    // thread while the controller is being destroyed (its watch's end waits
    // for that call), when no strong reference can be made any more.
    const std::weak_ptr<KLWindowController> weak = weak_from_this();
    auto run = [weak, work = std::move(work)]
    {
        if (const auto self = weak.lock())
        {
            work(static_cast<MeetingWindowController&>(*self));
        }
    };
    if (m_services.post)
    {
        m_services.post(std::move(run));
    }
    else
    {
        run();
    }
}

void MeetingWindowController::Host()
{
    StartMeeting(klhelper::MeetingIdentifier::kNewMeetingText, State::Connecting);
}

void MeetingWindowController::Join()
{
    const klhelper::MeetingIdentifier meeting = TypedMeeting(m_typedMeeting);
    if (!IsUsableMeeting(meeting))
    {
        // The button is unavailable then; a press that still arrives is
        // told why.
        return;
    }
    StartMeeting(meeting.ToString(), State::Connecting);
}

void MeetingWindowController::StartMeeting(const std::wstring& identifier, State connectingState)
{
    if (!m_services.makeParam || !m_services.connect)
    {
        return;
    }
    if (m_services.storeName)
    {
        // The join reads the name from the settings: what the field shows
        // is what it sends, also when the person never edited it.
        m_services.storeName(klhelper::Utf8ToWString(m_nameField->GetText()));
    }
    auto param = m_services.makeParam(identifier);
    if (!param)
    {
        return;
    }
    param->meetingIdentifier = klhelper::MeetingIdentifier(identifier);
    param->meetingPassword = klhelper::Utf8ToWString(m_password);
    m_param = param;
    m_state = connectingState;
    m_refusal.clear();
    Refresh();
    if (!m_services.connect(param))
    {
        klhelper::Log(L"MeetingWindowController: the meeting connection could not start",
                      klhelper::LogLevelWarning);
        m_state = State::Refused;
        m_refusal = L"The connection could not start.";
        Refresh();
    }
}

void MeetingWindowController::Leave()
{
    if (!m_param || !m_services.leave || m_state != State::Connecting)
    {
        return;
    }
    // The join ends with the call; its session's late end changes nothing.
    m_services.leave(m_param->sessionID);
    m_state = State::Left;
    Refresh();
}

void MeetingWindowController::Refused(const std::wstring& partnerID, const std::wstring& message)
{
    if (!m_param || m_state != State::Connecting || partnerID != m_param->partnerIDText)
    {
        return;
    }
    m_state = State::Refused;
    m_refusal = message;
    Refresh();
}

void MeetingWindowController::SessionEnded(std::uint32_t sessionID)
{
    if (!m_param || m_param->sessionID != sessionID ||
        (m_state != State::Connecting && m_state != State::InMeeting))
    {
        return;
    }
    m_state = State::Ended;
    Refresh();
}

void MeetingWindowController::ParticipantsChanged()
{
    if (!m_param)
    {
        return;
    }
    const auto manager = m_param->GetParticipantManager();
    if (m_state == State::Connecting && manager && manager->GetParticipantCount() != 0)
    {
        m_state = State::InMeeting;
    }
    Refresh();
}

void MeetingWindowController::Refresh()
{
    RefreshMeetingLine();
    RefreshButtons();
}

void MeetingWindowController::RefreshMeetingLine()
{
    std::string meeting;
    if (m_param && !m_param->meetingIdentifier.IsSpecial())
    {
        meeting = klhelper::WStringToUtf8(m_param->meetingIdentifier.ToString());
    }
    m_meetingLine->SetText(MeetingSentence(m_state, meeting, klhelper::WStringToUtf8(m_refusal)));
    // The join form gives way to the meeting while it is joined or held:
    // its participants, voice and video are the control panel's.
    const bool joined = m_state == State::Connecting || m_state == State::InMeeting;
    for (const auto& view : m_formViews)
    {
        view->SetHidden(joined);
    }
    m_inMeetingNote->SetHidden(m_state != State::InMeeting);
    m_headline->SetText(joined ? kMeetingHeadline : kJoinHeadline);
}

void MeetingWindowController::RefreshButtons()
{
    const bool busy = m_state == State::Connecting || m_state == State::InMeeting;
    std::string hostReason;
    std::string joinReason;
    std::string leaveReason;
    if (busy)
    {
        hostReason = joinReason = m_state == State::Connecting
                                      ? "the meeting is being joined"
                                      : "already in a meeting; leave it first";
    }
    else if (!IsUsableMeeting(TypedMeeting(m_typedMeeting)))
    {
        joinReason = "type the meeting's ID into the field Meeting ID first";
    }
    if (m_state == State::InMeeting)
    {
        // A meeting is left, or ended for everyone, where its participants
        // are: the close of its control panel.
        leaveReason = "the meeting's control panel closes it";
    }
    else if (m_state != State::Connecting)
    {
        leaveReason = "no meeting is being joined";
    }

    const auto& window = GetWindow();
    window->SetButtons({
        {kHostButton, "", true, [this] { Host(); }},
        {kJoinButton, "\r", true, [this] { Join(); }},
        // Gives up a join under way (a router that never answers).
        {kLeaveButton, "", true, [this] { Leave(); }},
        // The microphone and speaker of the meeting's voice.
        {kAudioButton, "", true, [] { AudioWindowController::ShowShared(); }},
    });
    window->SetButtonUnavailable(kHostButton, hostReason);
    window->SetButtonUnavailable(kJoinButton, joinReason);
    window->SetButtonUnavailable(kLeaveButton, leaveReason);
}

}  // namespace klgui
