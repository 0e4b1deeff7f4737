#include "gui/edition/CProcessBuddyCPH.h"
#include "gui/contacts/BuddyEventPayload.h"

#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "app/events/NotificationCenter.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "gui/contacts/chat/ChatManager.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/edition/mainwindow/CMainWindow.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{

struct TemporaryContactState
{
    std::mutex mutex;
    std::uint32_t temporaryAccountId = 0;
    std::uint32_t partnerContactId = 0;
    std::uint32_t signInSession = 0;
    bool waitingForMachineId = false;
    // The partners' machines signed in now: (entry, machine) pairs.
    std::set<std::pair<std::uint32_t, std::uint32_t>> onlinePartners;
    std::vector<boost::signals2::connection> connections;
};

TemporaryContactState& CphState()
{
    static TemporaryContactState state;
    return state;
}

std::shared_ptr<klshared::UserSettings> CphSettings()
{
    return klshared::GetUserSettings();
}

bool CphBool(const wchar_t* key)
{
    const auto settings = CphSettings();
    return settings && settings->IsPropertyRegistered(key) && settings->GetBool(key);
}

std::wstring TemporaryContactName()
{
    const auto settings = CphSettings();
    const std::wstring name = settings && settings->IsPropertyRegistered(L"CPH_DisplayName")
                                  ? settings->GetString(L"CPH_DisplayName")
                                  : std::wstring();
    return CBuddyClientSend::TemporaryContactDisplayName(name);
}

// Opens or closes the main window's chat pane on the main thread and returns
// once that ran; nothing without a main window.
void EnableChatOnMainThread(bool enable)
{
    const auto mainThread = GetMainThreadCall();
    const auto mainWindow = CMainWindow::Get();
    if (!mainThread || !mainWindow)
    {
        klhelper::Log(std::wstring(L"CProcessBuddyCPH: no main window to ") +
                          (enable ? L"enable" : L"disable") + L" the chat",
                      klhelper::LogLevelWarning);
        return;
    }
    mainThread->Call([mainWindow, enable] { mainWindow->EnableChat(enable); });
}

void DecidePresence()
{
    bool online = false;
    {
        TemporaryContactState& state = CphState();
        std::lock_guard<std::mutex> lock(state.mutex);
        online = !state.onlinePartners.empty();
    }
    if (online)
    {
        if (CphBool(L"CPH_ChatInitAllowed"))
        {
            EnableChatOnMainThread(true);
        }
        klhelper::Log(L"CProcessBuddyCPH::ReceiveBuddyCmd(): PartnerAccount is online",
                      klhelper::LogLevelInfo);
    }
    else
    {
        EnableChatOnMainThread(false);
        klhelper::Log(L"CProcessBuddyCPH::ReceiveBuddyCmd(): PartnerAccount is offline",
                      klhelper::LogLevelInfo);
    }
}

// The chat with the partner account, when there is one, names this side by
// the new display name from its next line on.
void RefreshPartnerChat()
{
    using klguibackend::ChatLogic::ChatManager;
    const auto root = CBListRoot::GetInstance();
    const auto settings = CphSettings();
    if (!root || !settings || !settings->IsPropertyRegistered(L"CM_PartnerAccountID"))
    {
        return;
    }
    const std::uint32_t ownAccount = root->GetAccountProperties().accountID;
    const auto partnerAccount =
        static_cast<std::uint32_t>(settings->GetInt(L"CM_PartnerAccountID"));
    const auto own = ChatManager::MakeAccountRecipient(ownAccount, TemporaryContactName(), L"");
    const auto partner = ChatManager::MakeAccountRecipient(partnerAccount, L"", L"");
    const auto manager = ChatManager::GetInstance();
    const std::uint32_t chatId = manager->FindChat({own, partner}, ownAccount);
    if (chatId != 0)
    {
        manager->UpdateRecipient(chatId, own);
    }
}

}  // namespace

void CProcessBuddyCPH::Start()
{
    std::vector<boost::signals2::connection> connections;
    connections.push_back(CBuddyClientReceive::ConnectBuddyCommandReceived(&ReceiveBuddyCmd));
    const auto settings = CphSettings();
    if (settings)
    {
        connections.push_back(settings->ConnectStringChanged(
            L"CPH_DisplayName",
            [](const std::wstring&, const std::wstring&) { OnDisplayNameChanged(); }));
    }
    {
        TemporaryContactState& state = CphState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.connections = connections;
    }
    OnLoggedInChanged(CphBool(L"Is_Logged_In"));
    if (settings)
    {
        // The slots read the new values themselves: the settings hand them
        // the previous ones.
        const auto loggedIn =
            settings->ConnectBoolChanged(L"Is_Logged_In", [](const std::wstring&, bool)
                                         { OnLoggedInChanged(CphBool(L"Is_Logged_In")); });
        const auto clientId = settings->ConnectIntChanged(
            L"ClientIdOfSession", [](const std::wstring&, int) { OnClientIdChanged(); });
        TemporaryContactState& state = CphState();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.connections.push_back(loggedIn);
        state.connections.push_back(clientId);
    }
}

void CProcessBuddyCPH::Stop()
{
    TemporaryContactState& state = CphState();
    std::uint32_t accountId = 0;
    std::uint32_t session = 0;
    std::vector<boost::signals2::connection> connections;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        accountId = state.temporaryAccountId;
        session = state.signInSession;
        connections.swap(state.connections);
    }
    CBuddyClientSend::EndPockethelpAccountSession(accountId, session);
    for (auto& connection : connections)
    {
        connection.disconnect();
    }
}

void CProcessBuddyCPH::ReceiveBuddyCmd(CBuddyClientReceive::eCmd event,
                                       const BuddyEventPayload& payload)
{
    TemporaryContactState& state = CphState();
    switch (event)
    {
        case CBuddyClientReceive::BC_ADD_MACHINE:
        case CBuddyClientReceive::BC_REMOVE_MACHINE:
        {
            if (payload.Empty())
            {
                return;
            }
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                if (event == CBuddyClientReceive::BC_ADD_MACHINE)
                {
                    const auto& machine = payload.As<klbuddytypes::MachineRecord>();
                    state.onlinePartners.insert({machine.entryID, machine.machineID});
                }
                else
                {
                    // The entry, its machine ID and the machine (session) ID.
                    const auto& gone = payload.As<klbuddytypes::ThreeValues>();
                    state.onlinePartners.erase({gone[0], gone[2]});
                }
            }
            DecidePresence();
            return;
        }
        case CBuddyClientReceive::BC_MACHINE_STATE:
        {
            if (payload.Empty())
            {
                return;
            }
            const auto& values = payload.As<klbuddytypes::TwoValues>();
            klhelper::Log(klhelper::LogFormat(L"CProcessBuddyCPH::ReceiveBuddyCmd(): Machine "
                                              L"state of session %1% changed to %2%") %
                              values[0] % values[1],
                          klhelper::LogLevelInfo);
            return;
        }
        case CBuddyClientReceive::BC_TEMPORARY_PARTNER_ANSWER:
        {
            if (payload.Empty())
            {
                return;
            }
            const auto& values = payload.As<klbuddytypes::ThreeValues>();
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                state.temporaryAccountId = values[0];
                state.signInSession = values[1];
                state.partnerContactId = values[2];
            }
            UpdateOwnAccountEntry();
            klhelper::Log(klhelper::LogFormat(L"CProcessBuddyCPH::ReceiveBuddyCmd(): Received "
                                              L"answer for TemporaryPartnerForAccount request. "
                                              L"AccountID=%1% SessionID=%2% PartnerBuddyID=%3%") %
                              values[0] % values[1] % values[2],
                          klhelper::LogLevelInfo);
            return;
        }
        default:
            return;
    }
}

void CProcessBuddyCPH::OnLoggedInChanged(bool online)
{
    TemporaryContactState& state = CphState();
    if (!online)
    {
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.temporaryAccountId = 0;
            state.partnerContactId = 0;
            state.signInSession = 0;
            state.waitingForMachineId = false;
        }
        // The partner list stays empty until the next sign-in.
        if (const auto root = CBListRoot::GetInstance())
        {
            root->Clear();
        }
        return;
    }
    const bool haveMachineId = CBuddyClientSend::GetOwnQuorlixID() != 0;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.waitingForMachineId = !haveMachineId;
    }
    if (haveMachineId)
    {
        CBuddyClientSend::PockethelpAccountLogin();
    }
}

void CProcessBuddyCPH::OnClientIdChanged()
{
    bool waiting = false;
    {
        TemporaryContactState& state = CphState();
        std::lock_guard<std::mutex> lock(state.mutex);
        waiting = state.waitingForMachineId;
    }
    if (waiting && CBuddyClientSend::GetOwnQuorlixID() != 0)
    {
        OnLoggedInChanged(true);
    }
}

void CProcessBuddyCPH::OnDisplayNameChanged()
{
    std::uint32_t accountId = 0;
    std::uint32_t partnerContactId = 0;
    {
        TemporaryContactState& state = CphState();
        std::lock_guard<std::mutex> lock(state.mutex);
        accountId = state.temporaryAccountId;
        partnerContactId = state.partnerContactId;
    }
    CBuddyClientSend::PockethelpPartnerNotice(TemporaryContactName(), accountId, partnerContactId);
    UpdateOwnAccountEntry();
    RefreshPartnerChat();
}

void CProcessBuddyCPH::UpdateOwnAccountEntry()
{
    const auto root = CBListRoot::GetInstance();
    if (!root)
    {
        return;
    }
    klbuddytypes::tAccountProperties properties;
    {
        TemporaryContactState& state = CphState();
        std::lock_guard<std::mutex> lock(state.mutex);
        properties.accountID = state.temporaryAccountId;
    }
    properties.displayName = TemporaryContactName();
    root->SetAccountProperties(properties);
}

}  // namespace klgui
