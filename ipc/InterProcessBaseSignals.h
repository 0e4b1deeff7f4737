#pragma once

#include <boost/signals2/signal.hpp>

#include "ipc/InterProcessBase.h"

namespace klinterprocessbase
{

// The endpoint's signals, behind its pimpl: only the endpoint's own sources
// include this, so that signals2 stays out of the many that include the
// endpoint's header.
class InterProcessBase::Signals
{
public:
    boost::signals2::signal<void()> linkUp;
    boost::signals2::signal<void()> linkLost;
    boost::signals2::signal<void(int)> processConnected;
};

}  // namespace klinterprocessbase
