#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/threads/ProcessWideInstance.h"

namespace klshared
{
class CConnectParam;
}

namespace klgui
{

class CConnectionHistory;

// The process-wide connection history. The entries of this run are kept in
// memory only (each new entry says so in the log); the IDs of earlier runs
// come from the stored history, loaded when the manager is created and
// written back when it goes away. Any thread: one mutex guards the entries
// and the store.
class CConnectionHistoryManager : public klhelper::ProcessWideInstance<CConnectionHistoryManager>
{
public:
    struct Entry
    {
        std::uint32_t partnerID = 0;
        std::uint32_t firstValue = 0;
        std::uint32_t secondValue = 0;
        std::uint32_t connectionValue = 0;
        std::wstring partnerName;
        std::wstring partnerText27;
        std::wstring partnerText28;
        bool partnerCode = false;
        bool ended = false;
        // The partner is not added to the recently used partners at the
        // end (instant-support sessions).
        bool keepOutOfRecent = false;
        // The last state given by a direction change; -1 when none.
        int state = -1;
    };

    CConnectionHistoryManager();
    ~CConnectionHistoryManager();

    // A connection with a partner began; the new entry's index.
    std::size_t AddConnection(std::uint32_t partnerID, std::uint32_t firstValue,
                              std::uint32_t secondValue, std::uint32_t connectionValue,
                              const std::wstring& partnerName, const std::wstring& partnerText27,
                              const std::wstring& partnerText28);
    // Marks the latest entry of the partner.
    void SetEntryPartnerCode(std::uint32_t partnerID, bool partnerCode);
    void UpdateEntryState(std::uint32_t partnerID, bool state);
    // The session with the partner ended; instant-support flags keep the
    // partner out of the recently used partners.
    void OnSessionEnded(std::uint32_t partnerID,
                        const std::shared_ptr<klshared::CConnectParam>& param);

    // Whether this run's entries or, failing them, the stored machine IDs
    // know the partner.
    bool KnowsPartner(std::uint32_t partnerID) const;

    std::vector<Entry> GetEntries() const;
    void Clear();

private:
    Entry* LatestOf(std::uint32_t partnerID);

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    std::unique_ptr<CConnectionHistory> m_history;
};

}  // namespace klgui
