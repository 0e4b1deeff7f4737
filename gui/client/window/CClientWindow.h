#pragma once

#include <memory>
#include <string>

namespace klgui
{

class CServerClientBaseGUI;

// The remote-control window's naming of a session tab. Any thread.
class CClientWindow
{
public:
    // The partner a session's tab shows: once the participants are known
    // the presenter (in remote support the partner participant), otherwise
    // the participant of the partner ID, or the partner ID text when the
    // participants give no name. Empty, with an error line, without connect
    // parameters or participant manager.
    static std::wstring GenerateWindowTitle(const std::shared_ptr<CServerClientBaseGUI>& session);
};

}  // namespace klgui
