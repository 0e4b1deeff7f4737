#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "session/helpers/SessionHelpers.h"

namespace klhelper
{
class ISettings;
}

namespace klshared
{

// A read-only view of the user's black and white lists in the settings:
// who may connect to this machine. Holds no data; every query reads the
// settings anew. Any thread.
class BlackWhiteListReadOnly
{
public:
    explicit BlackWhiteListReadOnly(std::shared_ptr<klhelper::ISettings> settings);
    virtual ~BlackWhiteListReadOnly();

    bool IsWhitelistActive() const;
    bool IsBlacklistActive() const { return !IsWhitelistActive(); }
    bool AppliesToMeetings() const;
    // The white list's or the black list's entries: partner IDs first, then
    // accounts, then companies. Unreadable IDs and misaligned ID and name
    // lists are skipped with a log line.
    std::vector<BlackWhiteListEntry> LoadEntries(bool whitelist) const;
    // Whether the active list names accounts or companies at all.
    bool HasAccountEntries() const;
    // Whether the partner passes the active list; the name is for the log.
    bool IsAllowed(std::uint32_t connectionMode, std::uint32_t partnerID, std::uint32_t accountID,
                   const std::wstring& partnerName, std::uint32_t companyID) const;

private:
    const std::shared_ptr<klhelper::ISettings> m_settings;
};

}  // namespace klshared
