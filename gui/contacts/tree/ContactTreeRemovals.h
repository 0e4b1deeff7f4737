#pragma once

#include <boost/signals2/connection.hpp>

namespace klgui
{

// What the contact list's events say went away leaves the process's tree:
// a deleted contact or computer (pushed, or this interface's delete
// confirmed), a deleted group, a machine signed out. The
// events come first to the listeners connected before this one; the
// application connects it at start-up, after the root is made, and keeps
// the connection.
boost::signals2::connection ConnectContactTreeRemovals();

}  // namespace klgui
