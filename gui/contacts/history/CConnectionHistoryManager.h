#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/threads/ProcessWideInstance.h"

namespace klshared
{
class CConnectParam;
class CKLMessageBoxHandler;
}  // namespace klshared

namespace klgui
{

class CConnectionHistory;

// The partners this machine had sessions with during the run, one entry per
// partner ID, beside the stored history of earlier runs (loaded when the
// manager is created, written back when it goes away). The contact list asks
// it whether a partner is known; the sessions tell it of their connections,
// direction changes and ends; it asks the user of the single-purpose editions
// what to do when a partner's account added this machine to its contacts.
//
// Threads: any. Look-ups take the entries' lock shared, changes exclusively;
// no lock is held while it calls out (the contact-list root, the main window,
// message boxes), so those may call back into the manager.
class CConnectionHistoryManager : public klhelper::ProcessWideInstance<CConnectionHistoryManager>
{
public:
    // What a session's connect parameters told of the partner; the manager
    // only records the values.
    struct Entry
    {
        std::uint32_t partnerID = 0;
        std::uint32_t historyValue1 = 0;
        std::uint8_t historyFlag = 0;
        std::uint32_t accountID = 0;
        // Inverted by every direction change.
        bool directionFlag = false;
        // The flag of the last direction change.
        bool stateFlag = false;
        std::wstring partnerText27;
        std::wstring partnerText28;
        std::wstring partnerName;
        // The partner had a partner code at its last connection.
        bool partnerCode = false;
    };

    CConnectionHistoryManager();
    ~CConnectionHistoryManager();

    // A session with the partner was set up. A partner new to this run gets
    // its entry and, while the contact list is signed in, the contact-list
    // root marks its connected computers again (after the entries' lock is
    // released: the marking asks IsKnownPartner). The values overwrite those
    // of an earlier connection.
    void AddConnection(std::uint32_t partnerID, std::uint32_t historyValue1,
                       std::uint32_t historyFlag, std::uint32_t accountID,
                       const std::wstring& partnerName, const std::wstring& partnerText27,
                       const std::wstring& partnerText28);
    void SetEntryPartnerCode(std::uint32_t partnerID, bool partnerCode);
    // A direction change: inverts the entry's direction flag and keeps
    // `flag` as its state flag; nothing for an unknown partner.
    void UpdateEntryState(std::uint32_t partnerID, bool flag);
    // A session object of either side went away. While the main-window
    // logic exists, a session that is not an instant-support one and no test
    // connection, started by other means than the start type 2 or with the
    // stored account login signing in automatically, goes to the main
    // window's recently used partners.
    void OnSessionEnded(std::uint32_t partnerID,
                        const std::shared_ptr<klshared::CConnectParam>& param);

    // A copy of the partner's entry; none for a partner without one.
    std::optional<Entry> GetEntry(std::uint32_t partnerID) const;
    // This run's entries or the stored history know the partner.
    bool IsKnownPartner(std::uint32_t partnerID) const;

    // A partner's account (`accountID`, the machine `partnerID`) added this
    // machine to its contacts. In the single-purpose editions an
    // administrator is asked whether to install the full version, which
    // opens the download page; a box shows without waiting.
    void ShowMachineAddedQuestion(std::uint32_t accountID, std::uint32_t partnerID,
                                  const std::wstring& name, const std::wstring& secondText);
    // The partner's account added this machine without asking: nothing to
    // do in this program.
    void NotifyAddedToContacts();

    // Where the machine-added question registers its box (the process's
    // message-box handler); without one the box still shows.
    void SetMessageBoxHandler(std::weak_ptr<klshared::CKLMessageBoxHandler> handler);
    // Whether the user is an administrator (the group "admin"); tests
    // replace it, an empty check restores that one.
    void SetAdministratorCheck(std::function<bool()> check);

    // The download page of the full version: the product's site, the folder
    // of the interface's language ("IDS_LNG" and "/", none for English),
    // then "download/index.aspx".
    static std::wstring DownloadPageAddress();

    // Every entry in partner order.
    std::vector<Entry> GetEntries() const;
    void Clear();

private:
    mutable std::shared_mutex m_mutex;
    std::map<std::uint32_t, Entry> m_entries;
    std::unique_ptr<CConnectionHistory> m_history;
    std::weak_ptr<klshared::CKLMessageBoxHandler> m_boxHandler;
    std::function<bool()> m_isAdministrator;
};

}  // namespace klgui
