#pragma once

#include <boost/system/error_code.hpp>

namespace klhelper
{

// boost.asio opens, accepts and assigns sockets without close-on-exec; each
// of our openers marks the descriptor right after, so that no program this
// process starts inherits a listening socket or a connection of ours. Any
// thread.
//
// Does nothing when `error` is already set (the open before it failed);
// otherwise marks `descriptor` close-on-exec and sets `error` when that
// fails.
void MarkCloseOnExec(int descriptor, boost::system::error_code& error);

}  // namespace klhelper
