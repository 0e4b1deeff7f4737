#pragma once

#include <memory>

#include <boost/signals2/connection.hpp>

#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/endpoint/IOwnAccountSync.h"

namespace klclientbase
{
class CParticipantManagerBase;
}
namespace klguibackend
{
namespace Account
{
class IAccount;
}
}  // namespace klguibackend

namespace klgui
{

// Keeps the own participant record of one session in step with the account
// signed in on this computer: its account ID and the base address of its
// pictures, which the other participants use to show this user's picture.
// It republishes from scratch when the setting "BuddyLoginState" changes,
// when any session's participant manager completes its synchronisation
// (event 1013), and when the signed-in account's picture changed (event 1060
// with that account's ID in property 1042). Nothing is published before the
// session's manager is synchronised; while no account is signed in the
// record carries account ID 0 and an empty address. The manager's setters
// announce only a changed value.
//
// Threads: triggers arrive on the threads that raise the events or change the
// setting; their updates run on the main thread while there is one (the
// own record's other values change there). Updates run one at a time; the destructor cuts the
// connections and waits for an update under way on another thread, so that none runs once it has
// returned. The manager is held weakly; the account's ID and picture address are the contact-list
// root's.
class OwnAccountSync : public IOwnAccountSync
{
public:
    explicit OwnAccountSync(const std::weak_ptr<klclientbase::CParticipantManagerBase>& manager);
    ~OwnAccountSync() override;
    OwnAccountSync(const OwnAccountSync&) = delete;
    OwnAccountSync& operator=(const OwnAccountSync&) = delete;

    // Publishes the own account to the session's participant record.
    void Update();
    // 1060 for the signed-in account and every 1013 update; other types
    // are ignored.
    void HandleEvent(klshared::eEventType type,
                     const std::shared_ptr<klshared::CEventProperties>& properties);

private:
    struct Core;
    const std::shared_ptr<Core> m_core;
    boost::signals2::connection m_synchronized;
    boost::signals2::connection m_pictureChanged;
    boost::signals2::connection m_loginState;
};

// The account's sign-in as the rest of the interface sees it: it writes
// "BuddyLoginState" (true while the account's state is signed in) now and at
// each of the account's states, and installs the factory that gives every
// session endpoint an OwnAccountSync over the account. Destroying it
// disconnects from the account and removes the factory.
//
// One at a time per process: destroying one removes whatever factory is
// installed.
//
// Threads: made and destroyed on the main thread, where the account raises
// its states.
class OwnAccountPublishing
{
public:
    explicit OwnAccountPublishing(const std::shared_ptr<klguibackend::Account::IAccount>& account);
    ~OwnAccountPublishing();
    OwnAccountPublishing(const OwnAccountPublishing&) = delete;
    OwnAccountPublishing& operator=(const OwnAccountPublishing&) = delete;

private:
    boost::signals2::connection m_accountState;
};

}  // namespace klgui
