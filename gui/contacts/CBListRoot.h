#pragma once

#include <memory>

#include "gui/mainwindow/CBListItem.h"

namespace klgui
{

// The contact-list client's handler of IPC commands.
class IpcBuddyCommandHandler
{
};

// The root of the contact tree; its initialisation creates the contact-list
// client's command handler for the service link and keeps it.
class CBListRoot : public CBListItem
{
public:
    static std::shared_ptr<CBListRoot> Create();
    bool HasCommandHandler() const { return m_commandHandler != nullptr; }

private:
    std::shared_ptr<IpcBuddyCommandHandler> m_commandHandler;
};

}  // namespace klgui
