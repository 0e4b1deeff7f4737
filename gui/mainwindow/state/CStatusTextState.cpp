#include "gui/mainwindow/state/CStatusTextState.h"

#include "core/bytes/PropertyValue.h"
#include "core/logging/Logging.h"
#include "gui/mainwindow/state/CGUIStateManager.h"
#include "gui/mainwindow/state/PatternScreenNotice.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "network/ipc/terminal/HelperPrograms.h"
#include "settings/classes/ClientSettings.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/PropertyFlags.h"

namespace klgui
{
namespace
{

const std::wstring kIDLabelContentKey = L"CGSIDLabelContent";
const std::wstring kComplexStatusKey = L"CGSComplexStatus";

// The GUI states that set the status line, first match wins; each has
// priority 1, so a message of priority 1 or more shows above them.
constexpr std::int32_t kStatePriority = 1;
const struct
{
    std::int32_t stateId;
    const wchar_t* textId;
} kStatusStates[] = {
    {8, L"IDS_STATUS_AUTHENTICATING"},     {7, L"IDS_STATUS_WAITFORAUTH"},
    {6, L"IDS_STATUS_INCOMINGCONNECTION"}, {3, L"IDS_STATUS_REQUESTROUTE"},
    {4, L"IDS_STATUS_CONNECTING"},         {5, L"IDS_STATUS_MSG_CONNECTING_WAITFORCONNECT"},
    {2, L"IDS_STATUS_CONNECTKEEPALIVE"},   {1, L"IDS_STATUS_CONNECTTOMASTER"},
    {9, L"IDS_STATUS_BEACON_CONNECTING"},
};
// The order in which the state ids are subscribed.
constexpr std::int32_t kSubscribedStates[] = {1, 2, 8, 7, 6, 3, 4, 5, 9};

}  // namespace

CStatusTextState::CStatusTextState(GuiStateExecutor executor,
                                   std::shared_ptr<GuiTimerSource> timers)
    : CGUIState(std::move(executor)), m_timers(std::move(timers))
{
}

CStatusTextState::~CStatusTextState() = default;

void CStatusTextState::Start(CGUIStateManager& manager)
{
    {
        std::weak_ptr<CGUIState> weakSelf = weak_from_this();
        WatchPatternScreenNotice(
            [weakSelf]
            {
                if (const auto self = weakSelf.lock())
                {
                    self->PostUpdate();
                }
            });
    }
    if (const auto settings = klshared::GetUserSettings())
    {
        std::weak_ptr<CGUIState> weakSelf = weak_from_this();
        m_idLabelConnection = settings->ConnectIntChanged(kIDLabelContentKey,
                                                          [weakSelf](const std::wstring&, int)
                                                          {
                                                              if (const auto self = weakSelf.lock())
                                                              {
                                                                  self->PostUpdate();
                                                              }
                                                          });
        m_lanPortConnection = settings->ConnectIntChanged(klclientbase::kLanPortInUseKey,
                                                          [weakSelf](const std::wstring&, int)
                                                          {
                                                              if (const auto self = weakSelf.lock())
                                                              {
                                                                  self->PostUpdate();
                                                              }
                                                          });
    }
    for (const std::int32_t stateId : kSubscribedStates)
    {
        manager.Subscribe(stateId, weak_from_this());
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        m_priorityList.clear();
        for (const auto& state : kStatusStates)
        {
            m_priorityList.push_back(PriorityEntry{state.stateId, kStatePriority, state.textId});
        }
    }
    PostUpdate();
}

void CStatusTextState::Stop()
{
    WatchPatternScreenNotice(nullptr);
    m_idLabelConnection.disconnect();
    m_lanPortConnection.disconnect();
    std::unique_ptr<GuiTimer> timer;
    {
        std::lock_guard<std::recursive_mutex> lock(m_messageLock);
        m_stopped = true;
        timer = std::move(m_messageTimer);
    }
    // Destroyed outside the lock: a cancelled expiry must not wait for it.
    timer.reset();
}

void CStatusTextState::SetStatusText(std::int32_t statusCode, const std::wstring& textId,
                                     const std::wstring& first, const std::wstring& second)
{
    const std::wstring text = CGUIStateManager::GetStatusMessageText(textId, first, second);
    std::unique_ptr<GuiTimer> previous;
    {
        std::lock_guard<std::recursive_mutex> lock(m_messageLock);
        m_messageActive = true;
        m_messagePriority = statusCode;
        m_messageText = text;
        PostUpdate();
        if (!m_stopped && m_timers)
        {
            std::weak_ptr<CGUIState> weakSelf = weak_from_this();
            previous = std::move(m_messageTimer);
            m_messageTimer = m_timers->Start(
                kMessageDuration,
                [weakSelf]
                {
                    if (const auto self =
                            std::static_pointer_cast<CStatusTextState>(weakSelf.lock()))
                    {
                        self->OnMessageExpired();
                    }
                });
        }
    }
}

void CStatusTextState::OnMessageExpired()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_messageLock);
        m_messageActive = true;
        m_messagePriority = 0;
        m_messageText.clear();
    }
    PostUpdate();
}

void CStatusTextState::UpdateImpl()
{
    std::lock_guard<std::mutex> updateLock(m_updateLock);
    {
        std::lock_guard<std::recursive_mutex> listLock(m_listLock);
        bool messagePublished = false;
        for (const auto& entry : m_priorityList)
        {
            if (!GetState(entry.stateId).active)
            {
                continue;
            }
            std::lock_guard<std::recursive_mutex> messageLock(m_messageLock);
            if (m_messageActive && !m_messageText.empty() && m_messagePriority >= entry.priority)
            {
                Publish(m_messagePriority, m_messageText);
                messagePublished = true;
                continue;
            }
            // A message that loses against an active state is dropped for good.
            m_messageActive = false;
            Publish(entry.priority, CGUIStateManager::GetStatusMessageText(entry.textId, L"", L""));
            return;
        }
        if (messagePublished)
        {
            return;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> messageLock(m_messageLock);
        if (m_messageActive && !m_messageText.empty())
        {
            Publish(m_messagePriority, m_messageText);
            return;
        }
        m_messageActive = false;
    }
    if (const std::wstring notice = PatternScreenNotice(); !notice.empty())
    {
        // While a partner sees the pattern screen, this machine's user hears
        // that the partner does not see this desktop.
        Publish(0,
                CGUIStateManager::GetStatusMessageText(L"IDS_STATUS_PATTERN_SCREEN", notice, L""));
        return;
    }
    if (const auto missing = klnetwork::HelperProgramMissingAtStart())
    {
        // As "not connected": an incoming session would be refused.
        Publish(2, CGUIStateManager::GetStatusMessageText(
                       L"IDS_STATUS_HELPERMISSING", klnetwork::MissingHelperProgramText(*missing),
                       L""));
        return;
    }
    const auto settings = klshared::GetUserSettings();
    const int idLabel = settings ? settings->GetInt(kIDLabelContentKey) : 0;
    switch (idLabel)
    {
        case 0:
            Publish(2,
                    CGUIStateManager::GetStatusMessageText(L"IDS_STATUS_NOTCONNECTED", L"", L""));
            break;
        case 1:
            Publish(0, CGUIStateManager::GetStatusMessageText(L"IDS_STATUS_READY", L"", L""));
            break;
        case 2:
            if (const int port = settings->GetInt(klclientbase::kLanPortInUseKey); port != 0)
            {
                // As "not connected": nothing can reach this machine.
                Publish(2, CGUIStateManager::GetStatusMessageText(L"IDS_STATUS_LANPORTINUSE",
                                                                  std::to_wstring(port), L""));
                break;
            }
            Publish(0, CGUIStateManager::GetStatusMessageText(L"IDS_STATUS_ONLYLAN", L"", L""));
            break;
        default:
            Publish(0, L"");
            break;
    }
}

void CStatusTextState::Publish(std::int32_t priority, const std::wstring& text)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        klhelper::Log(L"CStatusTextState: no user settings, status not published",
                      klhelper::LogLevelWarning);
        return;
    }
    settings->SetProperty(
        kComplexStatusKey,
        klhelper::PropertyValue(std::vector<std::wstring>{std::to_wstring(priority), text}), true,
        klhelper::ChangedByLogic);
}

}  // namespace klgui
