#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "app/boxes/KLSingleton.h"

// The interface's questions about the signed-in contact-list account,
// answered from the contact-list root (nothing, or false, while there is
// none). Any thread.
class BuddyListInterface : public KLSingleton<BuddyListInterface>
{
public:
    // Use SharedInstance(); public only so that the singleton table can make it.
    BuddyListInterface() = default;

    // Sends the groups opened and closed here while signed in.
    void UpdateExpandedGroupsOnMaster() const;
    std::uint32_t LoggedInAccountId() const;
    std::optional<std::string> LoggedInAccountPictureURL() const;
    // Empty while no account signed in; none without a root.
    std::optional<std::wstring> LoggedInEmail() const;
    bool IsLoggedIn() const;
    bool IsUpgrading() const;
    // The account's option to log its sessions is not offered here.
    bool LogSessionToConsole() const { return false; }

    bool IsDiscoveryAllowed() const { return m_discoveryAllowed; }
    void SetDiscoveryAllowed(bool allowed) { m_discoveryAllowed = allowed; }

private:
    std::atomic<bool> m_discoveryAllowed{false};
};
