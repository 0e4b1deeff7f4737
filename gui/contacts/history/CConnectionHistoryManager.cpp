#include "gui/contacts/history/CConnectionHistoryManager.h"

#include <boost/format.hpp>
#include <mutex>

#include "app/environment/ProcessEnvironment.h"
#include "app/environment/ProductWebSite.h"
#include "app/mainwindow/IMainWindow.h"
#include "app/text/TranslateStringID.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/account/Account.h"
#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/history/CConnectionHistory.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "session/connect/CConnectParam.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/MessageBoxHandler.h"

namespace klgui
{
namespace
{

// The start type of sessions that reach the recently used partners only
// while the account signs in on its own.
constexpr klshared::TConnectionStartType kStartTypeWithoutRecentUnlessAutoLogin = 2;

bool IsTestConnectionOff()
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->GetBool(L"Is_Not_Running_Test_Connection");
}

bool StoredLoginSignsInAutomatically()
{
    const auto key = klguibackend::Account::CreateLoginKey(false);
    return key && key->IsAutoLogin();
}

// The question's text with the partner's description; empty when the
// translation takes no such argument.
std::wstring MachineAddedText(const std::wstring& description)
{
    try
    {
        return (boost::wformat(TranslateStringID(L"IDS_BUDDY_ADD_REQUEST_INSTALL_FULLVERSION")) %
                description)
            .str();
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(
            klhelper::LogFormat(L"CConnectionHistoryManager::createMessageString()"), error);
        return std::wstring();
    }
}

}  // namespace

CConnectionHistoryManager::CConnectionHistoryManager()
    : m_history(std::make_unique<CConnectionHistory>())
{
}

CConnectionHistoryManager::~CConnectionHistoryManager() = default;

void CConnectionHistoryManager::AddConnection(std::uint32_t partnerID, std::uint32_t historyValue1,
                                              std::uint32_t historyFlag, std::uint32_t accountID,
                                              const std::wstring& partnerName,
                                              const std::wstring& partnerText27,
                                              const std::wstring& partnerText28)
{
    bool added = false;
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        const auto [found, inserted] = m_entries.try_emplace(partnerID);
        added = inserted;
        Entry& entry = found->second;
        entry.partnerID = partnerID;
        entry.historyValue1 = historyValue1;
        entry.historyFlag = static_cast<std::uint8_t>(historyFlag);
        entry.accountID = accountID;
        entry.partnerName = partnerName;
        entry.partnerText27 = partnerText27;
        entry.partnerText28 = partnerText28;
    }
    // The marking asks IsKnownPartner, which takes the lock shared: under
    // the exclusive lock it would wait for itself.
    if (!added || !IsBuddyListLoggedIn())
    {
        return;
    }
    if (const auto root = CBListRoot::GetInstance())
    {
        root->MarkConnectedComputers();
    }
}

void CConnectionHistoryManager::SetEntryPartnerCode(std::uint32_t partnerID, bool partnerCode)
{
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    const auto found = m_entries.find(partnerID);
    if (found != m_entries.end())
    {
        found->second.partnerCode = partnerCode;
    }
}

void CConnectionHistoryManager::UpdateEntryState(std::uint32_t partnerID, bool flag)
{
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    const auto found = m_entries.find(partnerID);
    if (found != m_entries.end())
    {
        found->second.directionFlag = !found->second.directionFlag;
        found->second.stateFlag = flag;
    }
}

void CConnectionHistoryManager::OnSessionEnded(
    std::uint32_t partnerID, const std::shared_ptr<klshared::CConnectParam>& param)
{
    const auto mainWindow = GetMainWindow();
    // Instant-support sessions of either side stay out of the list.
    if (!mainWindow || !param || param->incomingSession.instantSupportFlags != 0 ||
        param->outgoing.instantSupportFlags != 0 || !IsTestConnectionOff())
    {
        return;
    }
    if (param->connectionStartType == kStartTypeWithoutRecentUnlessAutoLogin &&
        !StoredLoginSignsInAutomatically())
    {
        return;
    }
    mainWindow->NotifySessionEvent(std::to_wstring(partnerID), param->connectionMode);
}

std::optional<CConnectionHistoryManager::Entry> CConnectionHistoryManager::GetEntry(
    std::uint32_t partnerID) const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    const auto found = m_entries.find(partnerID);
    if (found == m_entries.end())
    {
        return std::nullopt;
    }
    return found->second;
}

bool CConnectionHistoryManager::IsKnownPartner(std::uint32_t partnerID) const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    // The store keeps the IDs as the settings' integers.
    return m_entries.count(partnerID) != 0 ||
           m_history->Contains(static_cast<int>(partnerID)).first;
}

void CConnectionHistoryManager::ShowMachineAddedQuestion(std::uint32_t /*accountID*/,
                                                         std::uint32_t /*partnerID*/,
                                                         const std::wstring& name,
                                                         const std::wstring& secondText)
{
    std::wstring description = name;
    if (!secondText.empty())
    {
        description += L" (" + secondText + L")";
    }
    std::function<bool()> isAdministrator;
    std::shared_ptr<klshared::CKLMessageBoxHandler> handler;
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        isAdministrator = m_isAdministrator;
        handler = m_boxHandler.lock();
    }
    if (!(klhelper::IsEditionPockethelp() || klhelper::IsEditionPocketmeet()) ||
        !(isAdministrator ? isAdministrator() : ProcessEnvironment::IsRunningAsAdministrator()))
    {
        return;
    }
    const auto box = std::make_shared<CMessageBoxImpl>();
    box->SetTitle(TranslateStringID(L"IDS_BUDDY_ADD_QUESTION"));
    box->SetMessage(MachineAddedText(description));
    box->SetButton1ID(L"IDS_INSTALL_FULL", nullptr);
    box->SetButton2ID(L"IDS_CANCEL", nullptr);
    // The answer's callback keeps the box until it is answered or closed.
    box->ShowWithCallback(
        [box](int button, bool)
        {
            if (button == 0 && !klhelper::OpenURL(DownloadPageAddress()))
            {
                klhelper::Log(L"CConnectionHistoryManager: the download page did not open",
                              klhelper::LogLevelWarning);
            }
        });
    if (handler)
    {
        handler->AddMessageBox(box);
    }
    klhelper::Log(klhelper::LogFormat(L"Machine was added by %1%") % name, klhelper::LogLevelInfo);
}

void CConnectionHistoryManager::NotifyAddedToContacts() {}

void CConnectionHistoryManager::SetMessageBoxHandler(
    std::weak_ptr<klshared::CKLMessageBoxHandler> handler)
{
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    m_boxHandler = std::move(handler);
}

void CConnectionHistoryManager::SetAdministratorCheck(std::function<bool()> check)
{
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    m_isAdministrator = std::move(check);
}

std::wstring CConnectionHistoryManager::DownloadPageAddress()
{
    std::wstring language = TranslateStringID(L"IDS_LNG") + L"/";
    if (language == L"en/")
    {
        language.clear();
    }
    return klhelper::Utf8ToWString(kProductWebSiteAddress) + L"/" + language +
           L"download/index.aspx";
}

std::vector<CConnectionHistoryManager::Entry> CConnectionHistoryManager::GetEntries() const
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    std::vector<Entry> entries;
    entries.reserve(m_entries.size());
    for (const auto& [partnerID, entry] : m_entries)
    {
        entries.push_back(entry);
    }
    return entries;
}

void CConnectionHistoryManager::Clear()
{
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    m_entries.clear();
}

}  // namespace klgui
