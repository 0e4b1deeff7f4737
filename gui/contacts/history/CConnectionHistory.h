#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace klhelper
{
class ISettings;
}

namespace klgui
{

// The stored connection history of the interface: the IDs of the machines
// this user connected to ("ConnectionHistory", a list of integers) and of the
// accounts connected to ("Last_Account_Connections", decimal texts). Both
// are read once at creation; the machine IDs are written back when the store
// goes away. Nothing here adds IDs.
//
// Threads: not guarded; its owner (CConnectionHistoryManager) serialises the
// calls. Destroy it where the settings object may be written.
class CConnectionHistory
{
public:
    // Over the interface's process-wide user settings.
    CConnectionHistory();
    // Over the given settings object; none gives an empty history. Only a
    // weak reference is kept, so the store never keeps the settings alive.
    explicit CConnectionHistory(const std::shared_ptr<klhelper::ISettings>& settings);
    // Stores a non-empty machine-ID list in "ConnectionHistory"; an empty
    // one leaves the setting as it is.
    virtual ~CConnectionHistory();

    CConnectionHistory(const CConnectionHistory&) = delete;
    CConnectionHistory& operator=(const CConnectionHistory&) = delete;

    // Replaces the machine IDs with the setting's list (empty for a value of
    // any other kind) and appends the account texts that convert to an int,
    // up to the first that does not (logged, the rest dropped). True when
    // the account setting had at least one entry, converted or not. False
    // without a settings object, leaving both lists as they were.
    bool LoadConnectionHistory();

    // (found, position) of the first machine ID equal to `machineID`; the
    // position is the list's length when there is none.
    std::pair<bool, std::size_t> Contains(int machineID) const;

    const std::vector<int>& MachineIDs() const { return m_machineIDs; }
    const std::vector<int>& AccountIDs() const { return m_accountIDs; }

private:
    std::weak_ptr<klhelper::ISettings> m_settings;
    std::vector<int> m_machineIDs;
    std::vector<int> m_accountIDs;
};

}  // namespace klgui
