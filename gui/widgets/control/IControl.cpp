#include "gui/widgets/control/IControl.h"

#include <algorithm>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/widgets/WidgetManagerStandIn.h"
#include "gui/widgets/control/LeaveOrEndQuestion.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kCloseRemoteControlMode = 1;
constexpr std::uint32_t kCloseMeetingMode = 9;
constexpr std::uint32_t kCloseRemoteSupportMode = 10;
constexpr int kPanelIncomingSide = 1;

const wchar_t* const kDontShowKey = klshared::UserSettingsKeys::MsgBoxDontShow_CloseClientControl;
const wchar_t* const kRememberedAnswerKey =
    klshared::UserSettingsKeys::ClientControlDontShowAgainButton;

bool IsIncomingSession(const CServerClientBaseGUI& session)
{
    return session.GetEndpointSide() == kPanelIncomingSide;
}

}  // namespace

IControl::IControl() : m_buttonKinds{{8, 1}, {2, 2}, {1, 3}, {1024, 4}, {128, 5}} {}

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

void IControl::SetWidgetState(int widgetType, std::uint32_t state)
{
    const int kind = GetButtonKind(widgetType);
    if (kind != 0)
    {
        SetButtonState(kind, static_cast<std::uint8_t>(state & 0xFFu));
    }
}

void IControl::AddWidgetView(const std::shared_ptr<IManagedWidget>& widget)
{
    std::lock_guard<std::mutex> lock(m_widgetViewMutex);
    m_widgetViews.push_back(widget);
}

std::vector<std::shared_ptr<IManagedWidget>> IControl::GetWidgetViews() const
{
    std::lock_guard<std::mutex> lock(m_widgetViewMutex);
    std::vector<std::shared_ptr<IManagedWidget>> views;
    for (const auto& each : m_widgetViews)
    {
        if (auto widget = each.lock())
        {
            views.push_back(std::move(widget));
        }
    }
    return views;
}

void IControl::AdoptWidgetViews(const std::vector<std::shared_ptr<IManagedWidget>>& views)
{
    std::lock_guard<std::mutex> lock(m_widgetViewMutex);
    for (const auto& view : views)
    {
        const bool held = std::any_of(m_widgetViews.begin(), m_widgetViews.end(),
                                      [&view](const std::weak_ptr<IManagedWidget>& each)
                                      { return each.lock() == view; });
        if (view && !held)
        {
            m_widgetViews.push_back(view);
        }
    }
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
    if (mode == kCloseRemoteControlMode && IsIncomingSession(*session))
    {
        CloseConnection(kChoiceEndForEverybody);
        return;
    }
    if (mode != kCloseRemoteControlMode && mode != kCloseMeetingMode &&
        mode != kCloseRemoteSupportMode)
    {
        CloseConnection(kChoiceLeave);
        return;
    }
    CloseDialogInfo info;
    if (!GetCloseDialogInfo(*param, info))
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
        const auto count = static_cast<std::int64_t>(manager->GetParticipantCount());
        CloseConnection(count <= info.participantLimit ? kChoiceEndForEverybody : kChoiceLeave);
        return;
    }
    if (info.ask)
    {
        ShowCloseConfirmation(info, session);
    }
    else
    {
        AskCollaborationChoice(info, session);
    }
}

void IControl::ShowCloseConfirmation(const CloseDialogInfo& info,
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
    if (defaults->BoolForKey(kDontShowKey))
    {
        OnCloseConfirmationResult(static_cast<int>(defaults->IntegerForKey(kRememberedAnswerKey)),
                                  info, session);
        return;
    }
    auto box = std::make_shared<CMessageBoxImpl>(
        TranslateStringID(L"IDS_KOLMARINTH_TITLE"),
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
        [weakSelf, info, weakSession](int answer, bool)
        {
            if (const auto self = weakSelf.lock())
            {
                self->OnCloseConfirmationResult(answer, info, weakSession.lock());
            }
        });
}

void IControl::OnCloseConfirmationResult(int answer, const CloseDialogInfo& info,
                                         const std::shared_ptr<CServerClientBaseGUI>& session)
{
    DropPendingMessageBox();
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
        AskCollaborationChoice(info, session);
    }
}

void IControl::AskCollaborationChoice(const CloseDialogInfo& info,
                                      const std::shared_ptr<CServerClientBaseGUI>& session)
{
    if (!info.severalParticipants || !session)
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
    LeaveOrEndQuestion::Ask(*session, info.question,
                            [weakPanel](int choice)
                            {
                                if (const auto target = weakPanel.lock())
                                {
                                    target->CloseConnection(choice);
                                }
                            });
}

void IControl::CloseConnection(int choice)
{
    if (choice == kChoiceNothing)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_widgetViewMutex);
        for (const auto& each : m_widgetViews)
        {
            if (const auto widget = each.lock())
            {
                widget->OnConnectionsClosing(true);
            }
        }
    }
    CloseSessions(choice == kChoiceEndForEverybody);
    klhelper::Log(L"Manually closing connection", klhelper::LogLevelInfo);
    if (HasController())
    {
        Close();
    }
}

void IControl::DropPendingMessageBox()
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
