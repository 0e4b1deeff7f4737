#pragma once

#include <memory>

#include <boost/signals2/connection.hpp>

#include "gui/contacts/receive/CBuddyClientReceive.h"

class SharedPointerContainer;

namespace klgui
{

// Turns every event of the contact-list client into a notification on the
// default notification centre (BuddyClientReceiveNotifications.h), posted
// synchronously on the thread that raised the event. Connected for its
// lifetime, at the back of the listeners.
class CBuddyClientReceiveListener
{
public:
    CBuddyClientReceiveListener();
    ~CBuddyClientReceiveListener();
    CBuddyClientReceiveListener(const CBuddyClientReceiveListener&) = delete;
    CBuddyClientReceiveListener& operator=(const CBuddyClientReceiveListener&) = delete;

    static void OnBuddyCommandReceived(CBuddyClientReceive::eCmd event,
                                       const BuddyEventPayload& data);

private:
    boost::signals2::connection m_connection;
};

}  // namespace klgui

// The application delegate's owner of the contact-list listener: made at
// start-up and kept for the life of the process.
class BuddyClientReceiveListener
{
public:
    BuddyClientReceiveListener();
    std::shared_ptr<SharedPointerContainer> Listener() const { return m_listener; }
    void SetListener(std::shared_ptr<SharedPointerContainer> listener)
    {
        m_listener = std::move(listener);
    }

private:
    std::shared_ptr<SharedPointerContainer> m_listener;
};
