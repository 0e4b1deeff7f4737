#pragma once

namespace klhelper
{
class BCommand;
}

// Listens to the contact-list receiver for the interface: each contact-list
// command of the link, on the main thread, in arrival order.
class BuddyClientReceiveListener
{
public:
    virtual ~BuddyClientReceiveListener() = default;
    // Nothing here: the application delegate's listener has no use for them.
    virtual void OnBuddyCommand(const klhelper::BCommand& /*command*/) {}
};
