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
    virtual void OnBuddyCommand(const klhelper::BCommand& command) = 0;
};
