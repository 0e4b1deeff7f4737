#pragma once

#include "session/authentication/AskForConfirmationServer.h"

namespace klshared
{

class CConnectParam;

// The question the machine's user is asked for an incoming request, chosen
// by the kind of request; the texts are localised here, the title with the
// partner's name filled in.
//
// Names and numbers come from the connect parameters: the display name is
// the partner's second text (partnerText4), the second name and the
// requester's name the partner's name, the requester's number the partner's
// ID, the partner number the account of the partner's login token; the
// narrow partner text and the nearby secret (start 25) are copied as they
// are, and the smart-access flag is the ask-anyway flag of the login.

// The login server's question: a smart-access request by its connection
// mode (file transfer or access), a request switched to remote support in
// the editions that take unattended support, else by the requested kind
// (start 2: 2 a presentation, 4 access; any other kind gives empty texts
// and both numbers 0).
AskForConfirmationConfig CreateConfirmationConfig(const CConnectParam& param);
// The incoming step's question: the same texts by connection mode and the
// remote-support switch, the names tried in the reverse order.
AskForConfirmationConfig CreateIncomingConfirmationConfig(const CConnectParam& param);

}  // namespace klshared
