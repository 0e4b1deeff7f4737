#include "gui/widgets/sessionlist/KLWidgetSessionListViewController.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "app/events/NotificationCenter.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListEntry.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListMediator.h"
#include "gui/widgets/sessionlist/views/KLWidgetSessionListCollectionView.h"
#include "gui/widgets/sessionlist/views/KLWidgetSessionListParticipantBaseController.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

namespace session_list_view_controller
{
// The margins around the box's parts, and a caption line's height.
constexpr double kMargin = 10;
constexpr double kLineHeight = 20;
constexpr double kLockButtonSize = 16;

// Runs `work` on the main thread: at once there, else queued without
// waiting. Without a main-thread caller (before the start-up) it runs here.
void OnMainThread(const std::function<void()>& work)
{
    const auto mainThread = GetMainThreadCall();
    if (!mainThread || mainThread->IsMainThread())
    {
        work();
        return;
    }
    mainThread->PostAsync(work);
}

bool ArrangedBefore(const std::shared_ptr<KLWidgetSessionListEntry>& left,
                    const std::shared_ptr<KLWidgetSessionListEntry>& right)
{
    const std::wstring leftName = left->GetParticipantName();
    const std::wstring rightName = right->GetParticipantName();
    if (leftName != rightName)
    {
        return leftName < rightName;
    }
    return left->GetPendingParticipantName() < right->GetPendingParticipantName();
}
}  // namespace session_list_view_controller

KLWidgetSessionListViewController::KLWidgetSessionListViewController(
    std::weak_ptr<KLWidgetMediator> mediator, bool resizable, bool expanded)
    : WidgetBaseViewController(kViewName, std::move(mediator), resizable, expanded, kContentSize)
{
}

KLWidgetSessionListViewController::~KLWidgetSessionListViewController() = default;

std::shared_ptr<KLWidgetSessionListMediator>
KLWidgetSessionListViewController::GetSessionListMediator() const
{
    return std::dynamic_pointer_cast<KLWidgetSessionListMediator>(GetWidgetMediator());
}

void KLWidgetSessionListViewController::BuildContent(klplatform::HeadlessWindow& window)
{
    using namespace session_list_view_controller;
    const std::weak_ptr<KLWidgetSessionListViewController> weak =
        std::static_pointer_cast<KLWidgetSessionListViewController>(shared_from_this());
    auto column = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 4);

    auto bar = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 8);
    auto lines = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 4);
    m_meetingId =
        std::make_shared<klplatform::TextView>(kMeetingIdLabel, "", klplatform::TextStyle::Caption);
    m_meetingPassword = std::make_shared<klplatform::TextView>(kMeetingPasswordLabel, "",
                                                               klplatform::TextStyle::Caption);
    lines->AddArranged(m_meetingId, klplatform::ViewAlignment::Leading);
    lines->AddArranged(m_meetingPassword, klplatform::ViewAlignment::Leading);
    bar->AddArranged(lines, klplatform::ViewAlignment::Centre);
    m_invite = std::make_shared<klplatform::ButtonView>(kInviteButton);
    m_invite->SizeToFit();
    m_invite->SetAction(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->InviteParticipants();
            }
        });
    bar->AddArranged(m_invite, klplatform::ViewAlignment::Centre);
    m_lock = std::make_shared<klplatform::ImageButtonView>(kLockButton);
    m_lock->SetToolTip(kLockButton);
    m_lock->SetFrameSize(kLockButtonSize, kLockButtonSize);
    m_lock->SetAction(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->LockMeeting();
            }
        });
    bar->AddArranged(m_lock, klplatform::ViewAlignment::Centre);
    column->AddArranged(bar, klplatform::ViewAlignment::Fill);

    m_rows = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 0);
    m_scroll = std::make_shared<klplatform::ScrollAreaView>();
    m_scroll->AddSubview(m_rows);
    column->AddArranged(m_scroll, klplatform::ViewAlignment::Fill);
    window.GetContentView()->AddSubview(column);

    if (const auto mediator = GetSessionListMediator())
    {
        mediator->SetEntriesObserver(
            [weak]
            {
                if (const auto self = weak.lock())
                {
                    self->RefreshEntries();
                }
            });
    }
    MeetingLockedChanged();
    ButtonsShownChanged();
    RefreshEntries();
    UpdateWidgetSize();
}

const std::vector<std::shared_ptr<KLWidgetSessionListEntry>>&
KLWidgetSessionListViewController::GetDisplayEntries() const
{
    return m_displayEntries;
}

std::vector<std::shared_ptr<KLWidgetSessionListEntry>>
KLWidgetSessionListViewController::GetArrangedEntries() const
{
    std::vector<std::shared_ptr<KLWidgetSessionListEntry>> arranged;
    std::copy_if(m_displayEntries.begin(), m_displayEntries.end(), std::back_inserter(arranged),
                 [](const std::shared_ptr<KLWidgetSessionListEntry>& row)
                 { return row && row->IsVisible(); });
    std::stable_sort(arranged.begin(), arranged.end(),
                     session_list_view_controller::ArrangedBefore);
    return arranged;
}

double KLWidgetSessionListViewController::ListHeight(std::size_t rows)
{
    return kRowHeight * static_cast<double>(std::min(rows, kMaxVisibleRows));
}

bool KLWidgetSessionListViewController::PostedToMainThread(
    void (KLWidgetSessionListViewController::*step)())
{
    const auto mainThread = GetMainThreadCall();
    if (!mainThread || mainThread->IsMainThread())
    {
        return false;
    }
    const std::weak_ptr<KLWidgetSessionListViewController> weak =
        std::static_pointer_cast<KLWidgetSessionListViewController>(shared_from_this());
    mainThread->PostAsync(
        [weak, step]
        {
            if (const auto self = weak.lock())
            {
                ((*self).*step)();
            }
        });
    return true;
}

void KLWidgetSessionListViewController::RefreshEntries()
{
    if (PostedToMainThread(&KLWidgetSessionListViewController::RefreshEntries))
    {
        return;
    }
    // The rows as last arranged: a row's visibility is read live, so the
    // count before is the one the list showed.
    const std::size_t before = m_arrangedCount;
    const auto mediator = GetSessionListMediator();
    m_displayEntries = mediator ? mediator->GetEntries()
                                : std::vector<std::shared_ptr<KLWidgetSessionListEntry>>{};
    for (const auto& row : GetArrangedEntries())
    {
        row->UpdateEntry();
    }
    ShowArrangedRows();
    ShowMeetingLines();
    ButtonsShownChanged();
    if (m_arrangedCount != before)
    {
        UpdateWidgetSize();
    }
}

void KLWidgetSessionListViewController::ShowArrangedRows()
{
    const auto arranged = GetArrangedEntries();
    m_arrangedCount = arranged.size();
    if (!m_rows)
    {
        return;
    }
    std::vector<std::shared_ptr<KLWidgetSessionListParticipantBaseController>> controllers;
    for (const auto& row : arranged)
    {
        // A row keeps its controller while its kind stays (a pending row
        // that got its entry becomes a participant's row).
        const auto kept = std::find_if(m_rowControllers.begin(), m_rowControllers.end(),
                                       [&row](const auto& controller)
                                       {
                                           return controller &&
                                                  controller->GetRepresentedObject() == row &&
                                                  controller->IsForPendingRow() == row->IsPending();
                                       });
        if (kept != m_rowControllers.end())
        {
            controllers.push_back(*kept);
            kept->reset();
        }
        else
        {
            controllers.push_back(
                KLWidgetSessionListCollectionView::NewItemForRepresentedObject(row));
        }
    }
    for (const auto& gone : m_rowControllers)
    {
        if (gone)
        {
            gone->GetView()->RemoveFromSuperview();
            gone->SetRepresentedObject(nullptr);
        }
    }
    // The rows in their order: taken out and added again only when the order
    // changed. A row taken out is drawn anew, which closes a menu the person
    // has open on it and, for a moment, shows the list without its rows.
    std::vector<std::shared_ptr<klplatform::HeadlessView>> wanted;
    for (const auto& controller : controllers)
    {
        wanted.push_back(controller->GetView());
    }
    if (m_rows->GetSubviews() != wanted)
    {
        for (const auto& view : wanted)
        {
            view->RemoveFromSuperview();
        }
        for (const auto& view : wanted)
        {
            m_rows->AddArranged(view, klplatform::ViewAlignment::Fill);
        }
    }
    m_rowControllers = std::move(controllers);
}

void KLWidgetSessionListViewController::ShowMeetingLines()
{
    const auto mediator = GetSessionListMediator();
    if (!m_meetingId || !mediator)
    {
        return;
    }
    m_meetingId->SetText(klhelper::ToUtf8(mediator->GetMeetingId()));
    m_meetingId->SetHidden(!mediator->IsMeetingIdShown());
    m_meetingPassword->SetText(klhelper::ToUtf8(mediator->GetMeetingPassword()));
    m_meetingPassword->SetHidden(!mediator->IsMeetingPasswordShown());
}

void KLWidgetSessionListViewController::MeetingLockedChanged()
{
    const auto mediator = GetSessionListMediator();
    const bool locked = mediator && mediator->IsMeetingLocked();
    m_lockImage = locked ? kLockClosedImage : kLockOpenImage;
    m_lockImageAlternate = locked ? kLockClosedClickImage : kLockOpenClickImage;
    if (m_lock)
    {
        m_lock->SetPictures({m_lockImage, "", m_lockImageAlternate, ""});
    }
}

void KLWidgetSessionListViewController::ButtonsShownChanged()
{
    const auto mediator = GetSessionListMediator();
    if (!m_invite || !mediator)
    {
        return;
    }
    m_invite->SetHidden(!mediator->IsInviteButtonShown());
    m_lock->SetHidden(!mediator->IsMeetingLockButtonShown());
    MeetingLockedChanged();
}

void KLWidgetSessionListViewController::InviteParticipants()
{
    const auto mediator = GetSessionListMediator();
    if (!mediator)
    {
        return;
    }
    if (!mediator->IsAccountLoggedIn())
    {
        mediator->InviteParticipants();
        return;
    }
    // A signed-in account's receiver may offer its own invitation first and
    // falls back to the mediator's.
    const std::weak_ptr<KLWidgetSessionListMediator> weakMediator = mediator;
    const std::function<void()> callback = [weakMediator]
    {
        if (const auto live = weakMediator.lock())
        {
            live->InviteParticipants();
        }
    };
    NotificationCenter::DefaultCenter().Post(
        kInviteNotification, {{kInviteMeetingIdKey, mediator->GetMeetingId()},
                              {kInviteMeetingPasswordKey, mediator->GetMeetingPassword()},
                              {KLWidgetSessionListMediator::kNotificationCallback, callback}});
}

void KLWidgetSessionListViewController::LockMeeting()
{
    const std::weak_ptr<KLWidgetSessionListMediator> weakMediator = GetSessionListMediator();
    const auto toggle = [weakMediator]
    {
        if (const auto mediator = weakMediator.lock())
        {
            mediator->ChangeMeetingLockedSetting(!mediator->IsMeetingLocked());
        }
    };
    // After the button's own handling.
    const auto mainThread = GetMainThreadCall();
    if (mainThread)
    {
        mainThread->PostAsync(toggle);
    }
    else
    {
        toggle();
    }
}

void KLWidgetSessionListViewController::UpdateWidgetSize()
{
    using namespace session_list_view_controller;
    if (PostedToMainThread(&KLWidgetSessionListViewController::UpdateWidgetSize))
    {
        return;
    }
    if (!IsExpanded())
    {
        return;
    }
    const auto mediator = GetSessionListMediator();
    std::size_t lines = 0;
    if (mediator)
    {
        lines =
            (mediator->IsMeetingIdShown() ? 1 : 0) + (mediator->IsMeetingPasswordShown() ? 1 : 0);
        // The buttons stand in the lines' bar: a bar with buttons alone
        // takes a line too.
        if (lines == 0 && (mediator->IsInviteButtonShown() || mediator->IsMeetingLockButtonShown()))
        {
            lines = 1;
        }
    }
    const double listHeight = ListHeight(m_displayEntries.size());
    // From the top: the margin, each line with the margin below it, the
    // list, the margin below it.
    const double contentHeight =
        kMargin + static_cast<double>(lines) * (kLineHeight + kMargin) + listHeight + kMargin;
    const double width = GetWidgetSize().cx;
    const klplatform::WindowFrame listFrame{kMargin, kMargin, width - 2 * kMargin, listHeight};
    const bool heightChanged = std::fabs(contentHeight - GetWidgetContentHeight()) >=
                               std::numeric_limits<float>::epsilon();
    if (heightChanged)
    {
        SetWidgetContentHeight(contentHeight);
    }
    const bool frameChanged = heightChanged || !(listFrame == m_listFrame);
    m_listFrame = listFrame;
    if (frameChanged)
    {
        PostWidgetNotification(kSizeChangedNotification);
    }
}

}  // namespace klgui
