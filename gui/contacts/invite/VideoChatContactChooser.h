#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/contacts/invite/CInvitePartnerToSession.h"
#include "gui/widgets/video/KLWidgetVideoMediator.h"

namespace klplatform
{
class HeadlessWindow;
class PopUpView;
class TextView;
}  // namespace klplatform

namespace klgui
{

// A computer that can be asked into a video chat: an online computer of the
// contact list (a contact's, with its account, or one listed on its own),
// never this machine.
struct VideoChatInvitee
{
    std::wstring name;
    std::uint32_t partnerID = 0;
    // The contact who owns it; 0 for a computer listed on its own.
    std::uint32_t accountID = 0;
    std::string pictureBaseURL;
};

// The contact chooser behind the video chat's "Invite contact": it answers
// "KLWidgetVideoChatInviteNotification" with the window "Invite into the
// video chat", a pop-up "Contact" of the computers that can be asked and
// the buttons Cancel and Invite. Invite sends one participant request into
// the chat to the chosen computer (addressed to its contact's account) and
// hands the notification's callback the request number and the entry
// (a contact with that one computer, or the computer), so that the video
// widget shows its pending tile and can withdraw exactly that request.
// Cancel, closing the window or a newer notification answers the callback
// "not accepted". With nobody online the window says so and Invite is
// unavailable with that reason.
//
// Printed form: the window's lines ("Contact: Ann (laptop) ▾", "Notice: …",
// "Buttons: [Cancel] [Invite]"); verbs: `choose <window> Contact > <name>`,
// `press <window> Invite|Cancel`.
//
// Threads: the main thread (the notification is posted there).
class VideoChatContactChooser : public std::enable_shared_from_this<VideoChatContactChooser>
{
public:
    static constexpr const char* kTitle = "Invite into the video chat";
    static constexpr const char* kContactPopUp = "Contact";
    static constexpr const char* kNotice = "Notice";
    static constexpr const char* kInviteButton = "Invite";
    static constexpr const char* kCancelButton = "Cancel";
    static constexpr const char* kNobodyOnlineReason = "no contact is online";

    using InviteeSource = std::function<std::vector<VideoChatInvitee>()>;
    // Sends the request; answers its number, 0 when nothing was sent.
    using Inviter = std::function<std::uint32_t(const CMeetingPocketmeet::Invitation&)>;

    static std::shared_ptr<VideoChatContactChooser> Create(InviteeSource invitees, Inviter inviter);
    ~VideoChatContactChooser();

    // The process's chooser over the contact list and the invitations;
    // Release stops it answering (an open window answers "not accepted").
    static void Install();
    static void Release();
    static bool IsInstalled();
    // The online computers of the process-wide contact list but this one.
    static std::vector<VideoChatInvitee> ContactListInvitees();

    // Opens the window for the chat of that meeting ID text and password.
    void Choose(const std::wstring& meetingID, const std::wstring& password,
                KLWidgetVideoMediator::InviteCallback callback);
    void Invite();
    void Cancel();
    const std::shared_ptr<klplatform::HeadlessWindow>& GetWindow() const { return m_window; }

private:
    VideoChatContactChooser(InviteeSource invitees, Inviter inviter);
    void Build();
    void ObserveNotification();
    // Hands the callback its one answer "not accepted", if it had none.
    void AnswerNotAccepted();

    const InviteeSource m_invitees;
    const Inviter m_inviter;
    const std::shared_ptr<klplatform::HeadlessWindow> m_window;
    const std::shared_ptr<klplatform::PopUpView> m_contactPopUp;
    const std::shared_ptr<klplatform::TextView> m_notice;
    std::vector<VideoChatInvitee> m_shown;
    std::wstring m_meetingID;
    std::wstring m_password;
    KLWidgetVideoMediator::InviteCallback m_callback;
    std::uint64_t m_observer = 0;
};

}  // namespace klgui
