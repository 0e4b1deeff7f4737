#pragma once

#include "core/threads/ProcessWideInstance.h"

namespace klhelper
{
class BCommand;
}

namespace klgui
{

// The process-wide contact-list receiver.
//
// Threads: the receiver's messages arrive on the thread that reads the
// contact-list connection; what they start runs on the main thread.
class CBuddyClientReceive : public klhelper::ProcessWideInstance<CBuddyClientReceive>
{
public:
    // Message kind (parameter 7) of a contact's online notification.
    static constexpr unsigned kOnlineNotification = 15;

    static void Create() { GetInstance(); }

    // A contact's online notification (kind 15): the sender's ID
    // (parameter 3) and its instant-support flag (parameter 37) go to the
    // restore of interrupted sessions on the main thread; a sender ID of 0
    // is logged and dropped. False for a message of another kind.
    bool ReceivedOnlineNotification(const klhelper::BCommand& message);
};

}  // namespace klgui
