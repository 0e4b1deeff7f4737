#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "core/threads/ProcessWideInstance.h"
#include "gui/contacts/BuddyClientReceiveListener.h"

namespace klhelper
{
class BCommand;
}

namespace klgui
{

// The process-wide contact-list receiver: the contact-list commands (class
// 3) of the link reach it on the main thread and go to its listeners. The
// contact-list client that reads them is not part of this build: without a
// listener a command is logged at warning level and dropped.
//
// Threads: ProcessCommand on the main thread; listeners are added from any
// thread and held weakly (one mutex, never held while a listener runs).
class CBuddyClientReceive : public klhelper::ProcessWideInstance<CBuddyClientReceive>
{
public:
    static void Create() { GetInstance(); }

    void ProcessCommand(const klhelper::BCommand& command);
    void AddListener(const std::weak_ptr<BuddyClientReceiveListener>& listener);

private:
    std::mutex m_mutex;
    std::vector<std::weak_ptr<BuddyClientReceiveListener>> m_listeners;
};

}  // namespace klgui
