#include "gui/contacts/CConnectionHistoryManager.h"

#include <algorithm>

#include "core/logging/Logging.h"
#include "gui/contacts/CConnectionHistory.h"
#include "session/connect/CConnectParam.h"

namespace klgui
{

CConnectionHistoryManager::CConnectionHistoryManager()
    : m_history(std::make_unique<CConnectionHistory>())
{
}

CConnectionHistoryManager::~CConnectionHistoryManager() = default;

std::size_t CConnectionHistoryManager::AddConnection(
    std::uint32_t partnerID, std::uint32_t firstValue, std::uint32_t secondValue,
    std::uint32_t connectionValue, const std::wstring& partnerName,
    const std::wstring& partnerText27, const std::wstring& partnerText28)
{
    klhelper::Log(klhelper::LogFormat(L"CConnectionHistoryManager: the connection with %1% is "
                                      L"kept for this run only, the stored history does not "
                                      L"record it") %
                      partnerID,
                  klhelper::LogLevelWarning);
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry entry;
    entry.partnerID = partnerID;
    entry.firstValue = firstValue;
    entry.secondValue = secondValue;
    entry.connectionValue = connectionValue;
    entry.partnerName = partnerName;
    entry.partnerText27 = partnerText27;
    entry.partnerText28 = partnerText28;
    m_entries.push_back(std::move(entry));
    return m_entries.size() - 1;
}

CConnectionHistoryManager::Entry* CConnectionHistoryManager::LatestOf(std::uint32_t partnerID)
{
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry)
    {
        if (entry->partnerID == partnerID)
        {
            return &*entry;
        }
    }
    return nullptr;
}

void CConnectionHistoryManager::SetEntryPartnerCode(std::uint32_t partnerID, bool partnerCode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Entry* entry = LatestOf(partnerID))
    {
        entry->partnerCode = partnerCode;
    }
}

void CConnectionHistoryManager::UpdateEntryState(std::uint32_t partnerID, bool state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Entry* entry = LatestOf(partnerID))
    {
        entry->state = state ? 1 : 0;
    }
}

void CConnectionHistoryManager::OnSessionEnded(
    std::uint32_t partnerID, const std::shared_ptr<klshared::CConnectParam>& param)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry* entry = LatestOf(partnerID);
    if (!entry)
    {
        Entry added;
        added.partnerID = partnerID;
        m_entries.push_back(added);
        entry = &m_entries.back();
    }
    entry->ended = true;
    entry->keepOutOfRecent = param && param->incomingSession.instantSupportFlags != 0;
}

bool CConnectionHistoryManager::KnowsPartner(std::uint32_t partnerID) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool inThisRun =
        std::any_of(m_entries.begin(), m_entries.end(),
                    [partnerID](const Entry& entry) { return entry.partnerID == partnerID; });
    // The store keeps the IDs as the settings' integers.
    return inThisRun || m_history->Contains(static_cast<int>(partnerID)).first;
}

std::vector<CConnectionHistoryManager::Entry> CConnectionHistoryManager::GetEntries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

void CConnectionHistoryManager::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

}  // namespace klgui
