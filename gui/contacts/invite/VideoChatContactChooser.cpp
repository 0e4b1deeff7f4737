#include "gui/contacts/invite/VideoChatContactChooser.h"

#include <any>
#include <utility>

#include "app/events/NotificationCenter.h"
#include "core/identity/SessionIdentifier.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/CBListMachine.h"
#include "gui/widgets/video/VideoWidgetServices.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace video_chat_chooser
{

constexpr double kWidth = 320;
constexpr double kHeight = 130;
constexpr const char* kAsk = "Ask a contact into this video chat:";

std::shared_ptr<VideoChatContactChooser>& InstalledChooser()
{
    static std::shared_ptr<VideoChatContactChooser> installed;
    return installed;
}

std::uint32_t OwnMachineID()
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->IsPropertyRegistered(L"ClientIdOfSession")
               ? settings->GetUInt(L"ClientIdOfSession")
               : 0;
}

template <typename Value>
const Value* UserInfoValue(const Notification& notification, const char* key)
{
    const auto found = notification.userInfo.find(key);
    return found == notification.userInfo.end() ? nullptr : std::any_cast<Value>(&found->second);
}

}  // namespace video_chat_chooser

using namespace video_chat_chooser;

std::shared_ptr<VideoChatContactChooser> VideoChatContactChooser::Create(InviteeSource invitees,
                                                                         Inviter inviter)
{
    std::shared_ptr<VideoChatContactChooser> chooser(
        new VideoChatContactChooser(std::move(invitees), std::move(inviter)));
    chooser->Build();
    chooser->ObserveNotification();
    return chooser;
}

VideoChatContactChooser::VideoChatContactChooser(InviteeSource invitees, Inviter inviter)
    : m_invitees(std::move(invitees)),
      m_inviter(std::move(inviter)),
      m_window(klplatform::HeadlessWindow::Create(kTitle)),
      m_contactPopUp(std::make_shared<klplatform::PopUpView>(kContactPopUp)),
      m_notice(std::make_shared<klplatform::TextView>(kNotice))
{
}

VideoChatContactChooser::~VideoChatContactChooser()
{
    NotificationCenter::DefaultCenter().RemoveObserver(m_observer);
    AnswerNotAccepted();
    m_window->SetButtons({});
    m_window->SetCloseHandler(nullptr);
    m_window->Hide();
}

void VideoChatContactChooser::Build()
{
    const std::weak_ptr<VideoChatContactChooser> weakSelf = weak_from_this();
    const auto act = [weakSelf](void (VideoChatContactChooser::*action)())
    {
        return [weakSelf, action]
        {
            if (const auto self = weakSelf.lock())
            {
                ((*self).*action)();
            }
        };
    };
    auto content = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 8);
    content->AddArranged(std::make_shared<klplatform::TextView>("", kAsk));
    content->AddArranged(m_contactPopUp, klplatform::ViewAlignment::Fill);
    content->AddArranged(m_notice, klplatform::ViewAlignment::Fill);
    m_window->GetContentView()->AddSubview(content);
    m_window->SetButtons({{kCancelButton, "\x1b", true, act(&VideoChatContactChooser::Cancel)},
                          {kInviteButton, "\r", true, act(&VideoChatContactChooser::Invite)}});
    m_window->SetCloseHandler(act(&VideoChatContactChooser::Cancel));
    m_window->SetFrame({0, 0, kWidth, kHeight});
}

void VideoChatContactChooser::ObserveNotification()
{
    const std::weak_ptr<VideoChatContactChooser> weakSelf = weak_from_this();
    m_observer = NotificationCenter::DefaultCenter().AddObserver(
        KLWidgetVideoMediator::kVideoChatInviteNotification,
        [weakSelf](const Notification& notification)
        {
            const auto self = weakSelf.lock();
            const auto* meetingID = UserInfoValue<std::wstring>(
                notification, KLWidgetVideoMediator::kVideoChatInviteMeetingIdKey);
            const auto* password = UserInfoValue<std::wstring>(
                notification, KLWidgetVideoMediator::kVideoChatInviteMeetingPasswordKey);
            const auto* callback = UserInfoValue<KLWidgetVideoMediator::InviteCallback>(
                notification, KLWidgetVideoMediator::kVideoChatInviteCallbackKey);
            if (!self || !meetingID || !password || !callback)
            {
                klhelper::Log(
                    L"Video chat invitation: a request to choose contacts without its "
                    L"meeting or callback is ignored",
                    klhelper::LogLevelWarning);
                return;
            }
            self->Choose(*meetingID, *password, *callback);
        });
}

void VideoChatContactChooser::Choose(const std::wstring& meetingID, const std::wstring& password,
                                     KLWidgetVideoMediator::InviteCallback callback)
{
    AnswerNotAccepted();
    m_meetingID = meetingID;
    m_password = password;
    m_callback = std::move(callback);
    m_shown = m_invitees ? m_invitees() : std::vector<VideoChatInvitee>();
    std::vector<std::string> names;
    for (const VideoChatInvitee& invitee : m_shown)
    {
        names.push_back(klhelper::WStringToUtf8(invitee.name));
    }
    m_contactPopUp->SetItems(names);
    m_contactPopUp->SetSelected(names.empty() ? -1 : 0);
    m_contactPopUp->SetHidden(names.empty());
    m_notice->SetText(names.empty() ? "No contact is online." : "");
    m_notice->SetHidden(!names.empty());
    m_window->SetButtonUnavailable(kInviteButton, names.empty() ? kNobodyOnlineReason : "");
    m_window->Show();
}

void VideoChatContactChooser::Invite()
{
    const int chosen = m_contactPopUp->GetSelected();
    if (chosen < 0 || chosen >= static_cast<int>(m_shown.size()) || !m_callback)
    {
        return;
    }
    const VideoChatInvitee invitee = m_shown[static_cast<std::size_t>(chosen)];
    CMeetingPocketmeet::Invitation request;
    request.meetingNumber =
        static_cast<std::uint32_t>(klhelper::MeetingIdentifier(m_meetingID).GetNumber());
    request.meetingPassword = m_password;
    request.partnerID = invitee.partnerID;
    request.partnerName = invitee.name;
    request.videoChat = true;
    request.receiverAccountID = invitee.accountID;
    const std::uint32_t requestID = m_inviter ? m_inviter(request) : 0;
    if (requestID == 0)
    {
        // The window stays, so that the person sees nothing was sent.
        m_notice->SetText("The invitation could not be sent.");
        m_notice->SetHidden(false);
        klhelper::Log(L"Video chat invitation: the request to the partner was not sent",
                      klhelper::LogLevelWarning);
        return;
    }
    VideoInviteeContact contact;
    contact.displayName = invitee.name;
    contact.computers = {{invitee.partnerID, false}};
    if (invitee.accountID != 0)
    {
        contact.kind = VideoInviteeContact::kKindContact;
        contact.accountID = invitee.accountID;
        contact.pictureBaseURL = invitee.pictureBaseURL;
    }
    else
    {
        contact.kind = VideoInviteeContact::kKindComputer;
    }
    const auto callback = std::move(m_callback);
    m_callback = nullptr;
    m_window->Hide();
    callback(true, static_cast<std::int32_t>(requestID), contact);
}

void VideoChatContactChooser::Cancel()
{
    m_window->Hide();
    AnswerNotAccepted();
}

void VideoChatContactChooser::AnswerNotAccepted()
{
    if (!m_callback)
    {
        return;
    }
    const auto callback = std::move(m_callback);
    m_callback = nullptr;
    callback(false, 0, VideoInviteeContact());
}

void VideoChatContactChooser::Install()
{
    InstalledChooser() =
        Create(&ContactListInvitees, [](const CMeetingPocketmeet::Invitation& invitation)
               { return CMeetingPocketmeet::InvitePartner(invitation); });
}

void VideoChatContactChooser::Release()
{
    InstalledChooser().reset();
}

bool VideoChatContactChooser::IsInstalled()
{
    return InstalledChooser() != nullptr;
}

std::vector<VideoChatInvitee> VideoChatContactChooser::ContactListInvitees()
{
    std::vector<VideoChatInvitee> invitees;
    const auto root = CBListRoot::GetInstance();
    if (!root)
    {
        return invitees;
    }
    const std::uint32_t own = OwnMachineID();
    for (const auto& group : root->GetChildren())
    {
        if (!group || group->GetType() != CBListItem::TypeGroup)
        {
            continue;
        }
        for (const auto& entry : group->GetChildren())
        {
            if (const auto computer = std::dynamic_pointer_cast<BListComputer>(entry))
            {
                if (computer->GetState() != 0 && computer->GetClientID() != own)
                {
                    invitees.push_back(
                        {computer->GetDisplayName(), computer->GetClientID(), 0, ""});
                }
            }
            else if (const auto contact = std::dynamic_pointer_cast<BListContact>(entry))
            {
                // A contact's machines are its signed-in computers: each is
                // online while listed.
                for (const auto& machine : contact->GetMachines())
                {
                    if (!machine || machine->GetClientID() == own)
                    {
                        continue;
                    }
                    invitees.push_back(
                        {contact->GetDisplayName() + L" (" + machine->GetDisplayName() + L")",
                         machine->GetClientID(), contact->GetAccountID(),
                         contact->GetPictureBaseURL()});
                }
            }
        }
    }
    return invitees;
}

}  // namespace klgui
