#include "gui/widgets/sessionlist/views/KLWidgetSessionListParticipantPendingController.h"

#include <utility>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListEntry.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

namespace session_list_pending_row
{
// The question's buttons: allow (the default), deny, cancel.
constexpr int kButtonTypeAllow = 3;
constexpr int kButtonTypeDeny = 4;
constexpr int kButtonTypeCancel = 2;
constexpr int kAnswerAllow = 0;
constexpr int kAnswerDeny = 1;
constexpr double kPictureSize = KLWidgetSessionListEntry::kPictureSize;

// A row's button: it prints and is pressed by "<name>: <action>", and a
// desktop view shows only the action beside the name the row shows.
class RowActionButtonView final : public klplatform::ButtonView
{
public:
    explicit RowActionButtonView(std::string action) : m_action(std::move(action)) {}
    void Describe(klplatform::ViewDescription& description) const override
    {
        ButtonView::Describe(description);
        description.text = m_action;
    }

private:
    const std::string m_action;
};
}  // namespace session_list_pending_row

KLWidgetSessionListParticipantPendingController::
    ~KLWidgetSessionListParticipantPendingController() = default;

void KLWidgetSessionListParticipantPendingController::BuildRow(RowView& row)
{
    using namespace session_list_pending_row;
    const std::weak_ptr<KLWidgetSessionListParticipantPendingController> weak =
        std::static_pointer_cast<KLWidgetSessionListParticipantPendingController>(
            shared_from_this());
    m_picture = std::make_shared<klplatform::PixelPictureView>();
    m_picture->SetFrameSize(kPictureSize, kPictureSize);
    row.AddArranged(m_picture, klplatform::ViewAlignment::Centre);
    m_name = std::make_shared<klplatform::TextView>();
    // A long name gives way to the row's buttons, which keep their room in
    // the panel's narrow list, its tool tip the whole name while it is cut.
    m_name->SetElides(true);
    row.AddArranged(m_name, klplatform::ViewAlignment::Centre);
    m_allow = std::make_shared<RowActionButtonView>(kAllowTitle);
    m_allow->SetAction(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->Accept();
            }
        });
    m_deny = std::make_shared<RowActionButtonView>(kDenyTitle);
    m_deny->SetAction(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->Deny();
            }
        });
    for (const auto& button : {m_allow, m_deny})
    {
        row.AddArranged(button, klplatform::ViewAlignment::Centre);
        row.AddPrinted(button);
    }
}

std::pair<std::string, std::string> KLWidgetSessionListParticipantPendingController::RowLine() const
{
    const auto& object = GetRepresentedObject();
    return {std::string(kRowLabel) + " " + (object ? SessionListRowName(*object) : ""), "pending"};
}

void KLWidgetSessionListParticipantPendingController::Refresh()
{
    const auto& object = GetRepresentedObject();
    if (!object || !m_name)
    {
        return;
    }
    const std::string name = SessionListRowName(*object);
    const KLWidgetSessionListEntry::Picture& picture = object->GetProfileImage();
    const std::uint32_t account = object->GetPendingParticipantAccountId();
    m_picture->SetPicture(account ? std::to_string(account) : std::string(), picture.placeholder,
                          picture.pixels);
    m_name->SetText(name);
    m_allow->SetTitle(name + ": " + kAllowTitle);
    m_deny->SetTitle(name + ": " + kDenyTitle);
}

bool KLWidgetSessionListParticipantPendingController::RowClicked()
{
    MouseDownFromView();
    return true;
}

void KLWidgetSessionListParticipantPendingController::MouseDownFromView()
{
    using namespace session_list_pending_row;
    const auto& object = GetRepresentedObject();
    if (!object)
    {
        return;
    }
    auto question = CMessageBoxImpl::FromIds(L"IDS_MEETING_UNLOCK_CAPTION", L"IDS_MEETING_UNLOCK",
                                             kButtonTypeAllow, kButtonTypeDeny, kButtonTypeCancel,
                                             0, 0, klshared::IMessageBox::kNoAnswer);
    // The text's placeholder is numbered, which the box does not fill.
    question->SetMessage((klhelper::LogFormat(TranslateStringID(L"IDS_MEETING_UNLOCK")) %
                          object->GetPendingParticipantName())
                             .Str());
    question->SetAccountID(static_cast<int>(object->GetPendingParticipantAccountId()));
    question->SetImageURL(object->GetPendingParticipantPictureURL());
    question->GetContent()->SetShouldLoadAccountImage(true);
    m_question = question;
    const std::weak_ptr<KLWidgetSessionListParticipantPendingController> weak =
        std::static_pointer_cast<KLWidgetSessionListParticipantPendingController>(
            shared_from_this());
    // Not waited for: the main loop goes on while the question is open,
    // and the answer comes on the main thread.
    question->ShowModalAsync(
        [weak](klshared::IMessageBox::MessageBoxButton answer, bool)
        {
            const auto self = weak.lock();
            if (!self)
            {
                return;
            }
            if (answer == kAnswerAllow)
            {
                self->Accept();
            }
            else if (answer == kAnswerDeny)
            {
                self->Deny();
            }
            self->m_question.reset();
        });
}

void KLWidgetSessionListParticipantPendingController::Accept()
{
    Post(kAcceptNotification);
}

void KLWidgetSessionListParticipantPendingController::Deny()
{
    Post(kDenyNotification);
}

void KLWidgetSessionListParticipantPendingController::Post(const char* name)
{
    const auto object = GetRepresentedObject();
    if (!object)
    {
        return;
    }
    NotificationCenter::DefaultCenter().Post(name, {{kNotificationObject, object}});
}

}  // namespace klgui
