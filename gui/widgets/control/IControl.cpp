#include "gui/widgets/control/IControl.h"

#include <algorithm>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/base/IKLWidgetView.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "gui/widgets/control/LeaveOrEndQuestion.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kRemoteControlMode = 1;
constexpr std::uint32_t kMeetingMode = 9;
constexpr std::uint32_t kRemoteSupportMode = 10;
constexpr int kIncomingSide = 1;
// No answer stored with the don't-show-again tick yet.
constexpr std::int64_t kNoRememberedAnswer = -1;

const wchar_t* const kDontShowKey = klshared::UserSettingsKeys::MsgBoxDontShow_CloseClientControl;
const wchar_t* const kRememberedAnswerKey =
    klshared::UserSettingsKeys::ClientControlDontShowAgainButton;

// The order in which a widget-state record sets the buttons.
constexpr WidgetType kWidgetStateOrder[] = {
    kWidgetTypeAudioConference, kWidgetTypeBackMonitor, kWidgetTypeChat,      kWidgetTypeFileShare,
    kWidgetTypeSessionList,     kWidgetTypeVideo,       kWidgetTypeWhiteboard};

bool IsIncomingSession(const CServerClientBaseGUI& session)
{
    return session.GetEndpointSide() == kIncomingSide;
}

bool SameObject(const std::weak_ptr<IKLWidgetView>& entry, const IKLWidgetView* view)
{
    const auto held = entry.lock();
    return held && held.get() == view;
}

}  // namespace

std::shared_ptr<IKLWidget> WidgetOfView(const std::shared_ptr<IKLWidgetView>& view)
{
    return std::dynamic_pointer_cast<IKLWidget>(view);
}

IControl::IControl()
    : m_buttonKinds{{kWidgetTypeVideo, 1},
                    {kWidgetTypeAudioConference, 2},
                    {kWidgetTypeChat, 3},
                    {kWidgetTypeFileShare, 4},
                    {kWidgetTypeWhiteboard, 5}}
{
}

IControl::~IControl() = default;

std::set<int> IControl::GetAllButtonTypes()
{
    return {1, 2, 3, 4, 5};
}

int IControl::GetButtonKind(int widgetType) const
{
    const auto found = m_buttonKinds.find(widgetType);
    return found == m_buttonKinds.end() ? 0 : found->second;
}

void IControl::SetWidgetButtonEnabled(int widgetType, bool enabled)
{
    const int button = GetButtonKind(widgetType);
    if (button != 0)
    {
        SetButtonEnabled(button, enabled);
    }
}

void IControl::ApplyWidgetStates(const std::map<int, std::uint8_t>& firstStateBytes)
{
    for (const WidgetType type : kWidgetStateOrder)
    {
        const auto found = firstStateBytes.find(type);
        SetWidgetButtonEnabled(type, found != firstStateBytes.end() && found->second != 0);
    }
}

void IControl::SetWidgetState(int widgetType, std::uint32_t state)
{
    SetWidgetButtonEnabled(widgetType, (state & 0xFFu) != 0);
}

void IControl::EnableButtonsOfShownWidgets()
{
    const auto views = GetWidgetViews();
    for (const auto& [type, button] : m_buttonKinds)
    {
        const bool shown =
            std::any_of(views.begin(), views.end(),
                        [type = type](const std::shared_ptr<IKLWidgetView>& view)
                        {
                            const auto widget = WidgetOfView(view);
                            return widget && widget->GetType() == type && !view->IsHidden();
                        });
        if (shown)
        {
            SetButtonEnabled(button, true);
        }
    }
}

void IControl::ShowWidget(int widgetType)
{
    const auto widget = GetOrCreateWidget(widgetType, false, false, false);
    if (!widget)
    {
        return;
    }
    CWidgetManager::GetInstance()->ShowWidget(widget, kShowWidgetFlags);
    Show();
    if (widgetType == kWidgetTypeVideo)
    {
        widget->OrderWindowFront();
    }
}

std::vector<std::shared_ptr<IKLWidgetView>> IControl::GetWidgetViews() const
{
    std::lock_guard<std::recursive_mutex> lock(m_viewMutex);
    std::vector<std::shared_ptr<IKLWidgetView>> views;
    for (const auto& each : m_widgetViews)
    {
        if (auto view = each.lock())
        {
            views.push_back(std::move(view));
        }
    }
    return views;
}

bool IControl::InsertWidgetView(const std::weak_ptr<IKLWidgetView>& view, bool inFront)
{
    const auto held = view.lock();
    if (!held)
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_viewMutex);
    if (std::any_of(m_widgetViews.begin(), m_widgetViews.end(),
                    [&held](const std::weak_ptr<IKLWidgetView>& entry)
                    { return SameObject(entry, held.get()); }))
    {
        return false;
    }
    m_widgetViews.insert(inFront ? m_widgetViews.begin() : m_widgetViews.end(), view);
    return true;
}

bool IControl::EraseWidgetView(const std::weak_ptr<IKLWidgetView>& view)
{
    const auto held = view.lock();
    if (!held)
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_viewMutex);
    const auto found = std::find_if(m_widgetViews.begin(), m_widgetViews.end(),
                                    [&held](const std::weak_ptr<IKLWidgetView>& entry)
                                    { return SameObject(entry, held.get()); });
    if (found == m_widgetViews.end())
    {
        return false;
    }
    m_widgetViews.erase(found);
    return true;
}

void IControl::AddWidgetView(const std::weak_ptr<IKLWidgetView>& view, bool inFront)
{
    InsertWidgetView(view, inFront);
}

void IControl::RemoveWidgetView(const std::weak_ptr<IKLWidgetView>& view)
{
    EraseWidgetView(view);
}

void IControl::RemoveExpiredWidgetViews()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_viewMutex);
        m_widgetViews.erase(std::remove_if(m_widgetViews.begin(), m_widgetViews.end(),
                                           [](const std::weak_ptr<IKLWidgetView>& entry)
                                           { return entry.expired(); }),
                            m_widgetViews.end());
    }
    ApplyWidgetOrder();
}

bool IControl::HasWidgetOfType(int widgetType) const
{
    const auto views = GetWidgetViews();
    return std::any_of(views.begin(), views.end(),
                       [widgetType](const std::shared_ptr<IKLWidgetView>& view)
                       {
                           const auto widget = WidgetOfView(view);
                           return widget && widget->GetType() == widgetType;
                       });
}

void IControl::CloseAllConnections()
{
    const auto session = GetSession();
    const auto param = session ? session->GetConnectParam() : nullptr;
    if (!param)
    {
        CloseConnection(kChoiceLeave);
        return;
    }
    const std::uint32_t mode = param->GetConnectionMode();
    // This computer's user may always throw a partner out of remote control.
    if (mode == kRemoteControlMode && IsIncomingSession(*session))
    {
        CloseConnection(kChoiceEndForEverybody);
        return;
    }
    if (mode != kRemoteControlMode && mode != kMeetingMode && mode != kRemoteSupportMode)
    {
        CloseConnection(kChoiceLeave);
        return;
    }
    SCollabConfig config;
    if (!FillCollabConfig(*param, config))
    {
        klhelper::Log(
            L"IControl::CloseAllConnections: the participant list is not synchronised "
            L"yet; the sessions stay open",
            klhelper::LogLevelInfo);
        return;
    }
    const auto& manager = param->GetParticipantManager();
    if (manager && manager->IsAllCapabilitiesMode())
    {
        CloseConnection(manager->GetParticipantCount() <= config.threshold ? kChoiceEndForEverybody
                                                                           : kChoiceLeave);
        return;
    }
    if (config.ask)
    {
        ShowCloseConfirmation(config, session);
    }
    else
    {
        ContinueCloseConnection(config, session);
    }
}

void IControl::ShowCloseConfirmation(const SCollabConfig& config,
                                     const std::shared_ptr<CServerClientBaseGUI>& session)
{
    {
        std::lock_guard<std::mutex> lock(m_confirmationMutex);
        if (m_pendingConfirmation)
        {
            return;
        }
    }
    const auto defaults = ::KLUserDefaults::GetKLUserDefaults();
    const std::int64_t remembered = defaults->IntegerForKey(kRememberedAnswerKey);
    // Suppressed without a stored answer (a tick from before answers were
    // stored, or a hand-edited setting) would make every close do nothing:
    // the box is shown instead.
    if (defaults->BoolForKey(kDontShowKey) && remembered != kNoRememberedAnswer)
    {
        OnCloseConfirmationResult(static_cast<int>(remembered), config, session);
        return;
    }
    auto box = std::make_shared<CMessageBoxImpl>(
        TranslateStringID(L"IDS_CLOSE_CONNECTION_CAPTION"),
        TranslateStringID(L"IDS_CLOSE_CONNECTION_CONFIRMATION"), kDontShowKey, 0, 0);
    box->SetButton1ID(L"IDS_CLOSE", nullptr);
    box->SetButton2ID(L"IDS_CANCEL", nullptr);
    box->SetButton3ID(L"IDS_CLOSE_CONTROL", nullptr);
    {
        std::lock_guard<std::mutex> lock(m_confirmationMutex);
        if (m_pendingConfirmation)
        {
            return;
        }
        m_pendingConfirmation = box;
    }
    std::weak_ptr<IControl> weakSelf = weak_from_this();
    std::weak_ptr<CServerClientBaseGUI> weakSession = session;
    box->ShowWithCallback(
        [weakSelf, config, weakSession](int answer, bool)
        {
            if (const auto self = weakSelf.lock())
            {
                self->OnCloseConfirmationResult(answer, config, weakSession.lock());
            }
        });
}

void IControl::OnCloseConfirmationResult(int answer, const SCollabConfig& config,
                                         const std::shared_ptr<CServerClientBaseGUI>& session)
{
    DismissCloseConfirmation();
    const auto defaults = ::KLUserDefaults::GetKLUserDefaults();
    if (answer == kAnswerClosePanelOnly)
    {
        Close();
    }
    else if (answer != kAnswerClose)
    {
        // Cancel, and a box closed without an answer: never remember it, or
        // the close button would do nothing from then on.
        defaults->SetBool(false, kDontShowKey);
    }
    if (defaults->BoolForKey(kDontShowKey))
    {
        defaults->SetInteger(answer, kRememberedAnswerKey);
    }
    if (answer == kAnswerClose)
    {
        ContinueCloseConnection(config, session);
    }
}

void IControl::ContinueCloseConnection(const SCollabConfig& config,
                                       const std::shared_ptr<CServerClientBaseGUI>& session)
{
    // A dialog without a first answer (a meeting nobody organizes) could
    // only be cancelled: the close goes on as without one.
    if (!config.dialog.show || config.dialog.firstButton == 0 || !session)
    {
        const bool incoming = session && IsIncomingSession(*session);
        CloseConnection(incoming ? kChoiceEndForEverybody : kChoiceLeave);
        return;
    }
    std::shared_ptr<IControl> panel = session->GetControlPanel();
    if (!panel)
    {
        panel = shared_from_this();
    }
    std::weak_ptr<IControl> weakPanel = panel;
    // The callback holds the panel weakly: a panel that went while the
    // question was open has nothing left to close.
    LeaveOrEndQuestion::Ask(*session, config.dialog,
                            [weakPanel](int mode)
                            {
                                if (const auto target = weakPanel.lock())
                                {
                                    target->CloseConnection(mode);
                                }
                            });
}

void IControl::CloseConnection(int mode)
{
    if (mode == kChoiceNothing)
    {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_viewMutex);
        for (const auto& each : m_widgetViews)
        {
            if (const auto widget = WidgetOfView(each.lock()))
            {
                widget->OnConnectionClosing(true);
            }
        }
    }
    CloseSessions(mode == kChoiceEndForEverybody);
    klhelper::Log(L"Manually closing connection", klhelper::LogLevelInfo);
    if (HasController())
    {
        Close();
    }
}

void IControl::DismissCloseConfirmation()
{
    std::shared_ptr<klshared::IMessageBox> dropped;
    {
        std::lock_guard<std::mutex> lock(m_confirmationMutex);
        dropped = std::move(m_pendingConfirmation);
    }
    // Released outside the lock: a box that goes closes and answers.
}

std::shared_ptr<klshared::IMessageBox> IControl::GetPendingConfirmation() const
{
    std::lock_guard<std::mutex> lock(m_confirmationMutex);
    return m_pendingConfirmation;
}

}  // namespace klgui
