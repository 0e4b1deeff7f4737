#include "gui/widgets/video/KLWidgetVideoViewController.h"

#include <initializer_list>
#include <utility>

#include "gui/widgets/video/KLWidgetVideoMediator.h"
#include "gui/widgets/video/KLWidgetVideoRegistration.h"

#include "gui/widgets/video/VideoWidgetBoxMeasures.h"

#include "gui/widgets/video/layout/KLVideoCollectionView.h"

#include "gui/widgets/video/layout/KLVideoGridView.h"

#include "gui/widgets/video/layout/KLVideoLayoutView.h"

#include "gui/widgets/video/tiles/KLWidgetVideoLocal.h"

#include "gui/widgets/video/tiles/VideoTileServices.h"

#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

namespace video_widget_box
{

constexpr const char* kNoCameraReason = "no camera is connected to this computer";
constexpr const char* kNotAllowedReason = "sending video is not allowed in this session";
constexpr const char* kNoPreferencesReason = "this program shows no preferences window";

// A picture button of the bar's tools row, named by its tool tip.
std::shared_ptr<klplatform::ButtonView> MakeToolButton(const char* name, const char* picture)
{
    auto button = std::make_shared<klplatform::ButtonView>();
    button->SetImage({picture, kToolPictureSide, kToolPictureSide});
    button->SetBordered(false);
    button->SetToolTip(name);
    return button;
}

}  // namespace video_widget_box

using namespace video_widget_box;

int KLWidgetVideoSortDescriptor::CompareObject(const KLWidgetVideoBase& first,
                                               const KLWidgetVideoBase& second) const
{
    const bool firstInvite = first.GetKind() == KLWidgetVideoBase::Kind::Invite;
    const bool secondInvite = second.GetKind() == KLWidgetVideoBase::Kind::Invite;
    int result = 0;
    if (firstInvite != secondInvite)
    {
        result = firstInvite ? -1 : 1;
    }
    else if (first.GetDateAdded() != second.GetDateAdded())
    {
        result = first.GetDateAdded() < second.GetDateAdded() ? -1 : 1;
    }
    return m_ascending ? result : -result;
}

KLWidgetVideoViewController::KLWidgetVideoViewController(std::weak_ptr<KLWidgetMediator> mediator,
                                                         bool resizable, bool expanded)
    : WidgetBaseViewController(kViewName, std::move(mediator), resizable, expanded, kContentSize),
      m_messageField(std::make_shared<klplatform::TextView>(kMessageLabel)),
      m_videoLayoutView(std::make_shared<KLVideoLayoutView>()),
      m_videoGridView(std::make_shared<KLVideoGridView>()),
      m_maximizedContentView(
          std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 0)),
      m_dockedCollectionView(std::make_shared<KLVideoCollectionView>()),
      m_buttonBar(std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 4)),
      m_callButtons(std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 30)),
      m_toolButtons(std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 16)),
      m_cameraButton(std::make_shared<klplatform::ButtonView>(kCameraButton)),
      m_inviteButton(std::make_shared<klplatform::ButtonView>(kInviteButton)),
      m_shareScreenButton(MakeToolButton(kShareScreenButton, "widget_video_bar_share_screen")),
      m_chatButton(MakeToolButton(kChatButton, "widget_video_bar_chat")),
      m_phoneConferenceButton(
          MakeToolButton(kPhoneConferenceButton, "widget_video_bar_phone_conference")),
      m_fileBoxButton(MakeToolButton(kFileBoxButton, "widget_video_bar_file_box")),
      m_preferencesMenu(std::make_shared<klplatform::PopUpView>(kPreferencesMenu)),
      m_endCallButton(std::make_shared<klplatform::ButtonView>(kEndCallButton))
{
    m_expanded = expanded;
    m_messageField->SetWraps(true);
    m_videoGridView->SetSingleVideoHeight(static_cast<float>(kGridTileHeight));
    m_videoGridView->SetMaximumNumberOfItems(kGridMaximumTiles);
    m_preferencesMenu->SetItems({kAudioPreferencesItem, kVideoPreferencesItem});
    m_preferencesMenu->SetSelected(-1);
    for (const std::shared_ptr<klplatform::HeadlessView>& control :
         std::initializer_list<std::shared_ptr<klplatform::HeadlessView>>{
             m_cameraButton, m_inviteButton, m_endCallButton})
    {
        m_callButtons->AddArranged(control);
    }
    for (const std::shared_ptr<klplatform::HeadlessView>& control :
         std::initializer_list<std::shared_ptr<klplatform::HeadlessView>>{
             m_shareScreenButton, m_chatButton, m_phoneConferenceButton, m_fileBoxButton,
             m_preferencesMenu})
    {
        m_toolButtons->AddArranged(control, klplatform::ViewAlignment::Centre);
    }
    m_buttonBar->AddArranged(m_callButtons, klplatform::ViewAlignment::Centre);
    m_buttonBar->AddArranged(m_toolButtons, klplatform::ViewAlignment::Centre);
    m_videoLayoutView->AddSubview(m_maximizedContentView);
    m_videoLayoutView->AddSubview(m_videoGridView);
    m_videoLayoutView->SetVideoViews(m_buttonBar, m_videoGridView, m_maximizedContentView);
    SetStandaloneWidgetWidth(kStandaloneSize.cx);
    SetStandaloneWidgetHeight(kStandaloneSize.cy);
    UpdateButtonBar();
    RefreshButtons();
}

KLWidgetVideoViewController::~KLWidgetVideoViewController()
{
    m_cameraButton->SetAction(nullptr);
    m_inviteButton->SetAction(nullptr);
    m_shareScreenButton->SetAction(nullptr);
    m_chatButton->SetAction(nullptr);
    m_phoneConferenceButton->SetAction(nullptr);
    m_fileBoxButton->SetAction(nullptr);
    m_preferencesMenu->SetChoiceHandler(nullptr);
    m_invitePopover.reset();
    m_endCallButton->SetAction(nullptr);
    m_maximizedViewController.reset();
    for (auto& registration : m_registrations)
    {
        registration->video->StopObserving(registration->observer);
        if (registration->captureObserver != 0)
        {
            NotificationCenter::DefaultCenter().RemoveObserver(registration->captureObserver);
        }
    }
}

std::shared_ptr<KLWidgetVideoMediator> KLWidgetVideoViewController::GetVideoWidgetMediator() const
{
    return std::dynamic_pointer_cast<KLWidgetVideoMediator>(GetWidgetMediator());
}

void KLWidgetVideoViewController::BuildContent(klplatform::HeadlessWindow& window)
{
    const std::weak_ptr<WidgetBaseViewController> weakSelf = weak_from_this();
    const auto act = [weakSelf](void (KLWidgetVideoViewController::*action)())
    {
        return [weakSelf, action]
        {
            if (const auto self =
                    std::static_pointer_cast<KLWidgetVideoViewController>(weakSelf.lock()))
            {
                ((*self).*action)();
            }
        };
    };
    m_cameraButton->SetAction(act(&KLWidgetVideoViewController::ToggleCamera));
    m_inviteButton->SetAction(act(&KLWidgetVideoViewController::InviteToVideoCall));
    m_shareScreenButton->SetAction(act(&KLWidgetVideoViewController::ShareScreen));
    m_chatButton->SetAction(act(&KLWidgetVideoViewController::OpenChat));
    m_phoneConferenceButton->SetAction(
        act(&KLWidgetVideoViewController::ShowPhoneConferenceInformation));
    m_fileBoxButton->SetAction(act(&KLWidgetVideoViewController::OpenFileBox));
    m_preferencesMenu->SetChoiceHandler(
        [weakSelf](int index)
        {
            if (const auto self =
                    std::static_pointer_cast<KLWidgetVideoViewController>(weakSelf.lock()))
            {
                self->PreferencesMenuChosen(index);
            }
        });
    m_endCallButton->SetAction(act(&KLWidgetVideoViewController::CloseVideoCall));
    auto content = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 6);
    content->AddArranged(m_messageField, klplatform::ViewAlignment::Fill);
    content->AddArranged(m_videoLayoutView, klplatform::ViewAlignment::Fill);
    content->AddArranged(m_dockedCollectionView, klplatform::ViewAlignment::Fill);
    content->AddArranged(m_buttonBar, klplatform::ViewAlignment::Centre);
    window.GetContentView()->AddSubview(content);
    m_window = window.shared_from_this();
    m_contentBuilt = true;
    InstallSnapshotHandler();
    if (m_videos.empty())
    {
        CreateInvite();
    }
    RefreshContent();
}

void KLWidgetVideoViewController::InstallSnapshotHandler()
{
    const auto window = m_window.lock();
    if (!window)
    {
        return;
    }
    const std::weak_ptr<WidgetBaseViewController> weakSelf = weak_from_this();
    window->SetSnapshotHandler(klplatform::HeadlessWindow::ExplainingSnapshotHandler(
        [weakSelf](const std::string& path, std::string& why)
        {
            const auto self =
                std::static_pointer_cast<KLWidgetVideoViewController>(weakSelf.lock());
            return self && self->WriteTileSnapshot(path, why);
        }));
}

// ---- State.

void KLWidgetVideoViewController::SetPresenter(bool presenter)
{
    m_presenter = presenter;
    UpdateButtonBar();
}

void KLWidgetVideoViewController::SetOrganizer(bool organizer)
{
    m_organizer = organizer;
    UpdateButtonBar();
}

void KLWidgetVideoViewController::SetSending(bool sending)
{
    if (sending == m_sending)
    {
        return;
    }
    m_sending = sending;
    SetLocalVideosCapturingState(sending);
    if (const auto mediator = GetVideoWidgetMediator())
    {
        mediator->SendingStateChanged();
    }
    RefreshButtons();
}

void KLWidgetVideoViewController::SetSendingAllowed(bool allowed)
{
    if (allowed == m_sendingAllowed)
    {
        return;
    }
    m_sendingAllowed = allowed;
    if (allowed)
    {
        CreateLocalVideoView();
    }
    else
    {
        SetSending(false);
        for (const auto& local : GetLocalVideos())
        {
            RemoveVideosObject(local);
        }
    }
    RefreshButtons();
}

void KLWidgetVideoViewController::SetSendingTriggered(bool triggered)
{
    if (triggered == m_sendingTriggered)
    {
        return;
    }
    m_sendingTriggered = triggered;
    SetSending(triggered);
}

void KLWidgetVideoViewController::SetForcedNumberOfColumns(unsigned columns)
{
    m_forcedNumberOfColumns = columns;
    UpdateLayout();
}

void KLWidgetVideoViewController::ReportMessage(const std::wstring& message)
{
    m_videoMessage = message;
    SelectTab(kMessageTab);
    RefreshContent();
}

void KLWidgetVideoViewController::SetLocalVideosCapturingState(bool sending)
{
    for (const auto& local : GetLocalVideos())
    {
        local->SetCameraSending(sending);
    }
}

void KLWidgetVideoViewController::UpdateButtonBar()
{
    const bool mayInvite = m_organizer || m_presenter;
    const bool inviteWasHidden = m_inviteHidden;
    m_inviteHidden = !mayInvite;
    m_shareScreenHidden = !mayInvite;
    const auto mediator = GetVideoWidgetMediator();
    m_shareScreenEnabled = m_organizer && ((mediator && mediator->IsVideoChat()) || !m_presenter);
    if (inviteWasHidden != m_inviteHidden)
    {
        // The invite tile comes or goes with the bar's Invite.
        RefreshContent();
    }
    RefreshButtons();
}

void KLWidgetVideoViewController::RefreshButtons()
{
    bool hasCamera = false;
    for (const auto& local : GetLocalVideos())
    {
        hasCamera = hasCamera || local->GetCameraCapture() != nullptr;
    }
    m_cameraButton->SetUnavailable(!m_sendingAllowed ? kNotAllowedReason
                                   : hasCamera       ? ""
                                                     : kNoCameraReason);
    m_inviteButton->SetHidden(m_inviteHidden);
    m_shareScreenButton->SetHidden(m_shareScreenHidden);
    // Sharing nominates the own participant presenter: a presenter has
    // nothing to take over (also in a video chat, where the bar's state
    // would enable it).
    m_shareScreenButton->SetEnabled(m_shareScreenEnabled && !m_presenter);
    m_preferencesMenu->SetUnavailable(
        GetVideoTileServices().showPreferences ? "" : kNoPreferencesReason);
}

}  // namespace klgui
