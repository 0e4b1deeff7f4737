#pragma once

#include <memory>
#include <utility>

#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace kltest
{

// A session of either side (1 incoming, 2 outgoing) over its connect
// parameters.
class SideSession : public klgui::CServerClientBaseGUI
{
public:
    SideSession(std::shared_ptr<klshared::CConnectParam> param, int side)
        : CServerClientBaseGUI(std::move(param)), m_side(side)
    {
    }
    int GetEndpointSide() const override { return m_side; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }

    // The session as the session managers hold it: its own reference set,
    // and a command channel named after the parameters' session ID.
    static std::shared_ptr<SideSession> MakeWithChannel(
        std::shared_ptr<klshared::CConnectParam> param, int side)
    {
        const std::uint32_t sessionID = param->sessionID;
        auto session = std::make_shared<SideSession>(std::move(param), side);
        session->SetSelfReference(session);
        auto socket = klshared::CPseudoSocket::Create();
        socket->SetSocketID(sessionID);
        session->SetPseudoSocket(socket);
        return session;
    }

private:
    const int m_side;
};

}  // namespace kltest
