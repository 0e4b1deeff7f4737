#pragma once

#include <memory>

#include "session/endpoint/CServerClientBase.h"

namespace klgui
{

// The interface's base of the outgoing session controller and the incoming
// session: what both add to the shared session endpoint on the interface
// side. Threads as in CServerClientBase.
class CServerClientBaseGUI : public klshared::CServerClientBase
{
public:
    explicit CServerClientBaseGUI(std::shared_ptr<klshared::CConnectParam> connectParam);
    ~CServerClientBaseGUI() override;

    // Notes a session that ended for being inactive too long (reason 28 in
    // parameter 7).
    void HandleSessionTerminate(const std::shared_ptr<klhelper::BCommand>& command) override;
};

}  // namespace klgui
