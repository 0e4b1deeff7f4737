#pragma once

#include "gui/client/controller/ClientSessionHistory.h"

namespace klgui
{

// The outgoing sessions' view of the contact list: the process's
// connection history and its signed-in account.
ClientSessionHistoryServices OutgoingSessionHistoryServices();

}  // namespace klgui
