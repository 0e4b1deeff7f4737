#pragma once

#include <boost/signals2/signal.hpp>

#include "core/threads/FirstTrueCombiner.h"
#include "network/securenetwork/neighbours/SessionInformation.h"

namespace klhelper
{
class CCommand;
}

namespace klnetwork
{

// The session record's signal of received CCommands: the first slot that
// returns true has consumed the command, and the later slots do not see it.
// Raised by the session's command receiver on the transport session's
// strand; the encryption negotiation connects to it.
class KLSessionInformation::ReceivedCommandSignal
    : public boost::signals2::signal<bool(const klhelper::CCommand&), klhelper::FirstTrueCombiner>
{
};

}  // namespace klnetwork
