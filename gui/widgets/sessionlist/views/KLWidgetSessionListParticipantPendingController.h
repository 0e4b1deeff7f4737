#pragma once

#include <memory>
#include <string>
#include <utility>

#include "gui/widgets/sessionlist/views/KLWidgetSessionListParticipantBaseController.h"

namespace klshared
{
class IMessageBox;
}

namespace klplatform
{
class ButtonView;
class PixelPictureView;
class TextView;
}  // namespace klplatform

namespace klgui
{

// The row of a participant who waits for admission to the locked meeting:
// the account picture, the name, "Allow" and "Deny". A click on the row
// asks the admission question (allow, deny or cancel, with the
// participant's picture); Allow and Deny, in the row or in the question,
// post "KLWidgetSessionListPendingParticipantAcceptNotification" or
// "...DenyNotification" with the row object as userInfo "object" (a
// std::shared_ptr<KLWidgetSessionListEntry>); cancel leaves the participant
// waiting.
//
// Printed form: "Participant <name>: pending", "Button <name>: Allow",
// "Button <name>: Deny". Verbs: `press <box> "<name>: Allow"` (or Deny).
//
// Threads: the main thread.
class KLWidgetSessionListParticipantPendingController
    : public KLWidgetSessionListParticipantBaseController
{
public:
    static constexpr const char* kAcceptNotification =
        "KLWidgetSessionListPendingParticipantAcceptNotification";
    static constexpr const char* kDenyNotification =
        "KLWidgetSessionListPendingParticipantDenyNotification";
    static constexpr const char* kNotificationObject = "object";
    static constexpr const char* kAllowTitle = "Allow";
    static constexpr const char* kDenyTitle = "Deny";

    ~KLWidgetSessionListParticipantPendingController() override;

    void Refresh() override;
    bool IsForPendingRow() const override { return true; }

    // The admission question about the row's participant (not waited for).
    void MouseDownFromView();
    // The answers.
    void Accept();
    void Deny();

protected:
    void BuildRow(RowView& row) override;
    std::pair<std::string, std::string> RowLine() const override;
    bool RowClicked() override;

private:
    void Post(const char* name);

    std::shared_ptr<klplatform::PixelPictureView> m_picture;
    std::shared_ptr<klplatform::TextView> m_name;
    std::shared_ptr<klplatform::ButtonView> m_allow;
    std::shared_ptr<klplatform::ButtonView> m_deny;
    // The open question; kept until its answer.
    std::shared_ptr<klshared::IMessageBox> m_question;
};

}  // namespace klgui
