#pragma once

#include <cstdint>
#include <functional>

#include <boost/system/error_code.hpp>

#include "core/bytes/ByteArrayTuple.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"

namespace klhelper
{
class BCommand;
}

namespace klencrypt
{

struct SecureNetworkData;

// What the rest of the program uses of the secure channel: send a command or
// payload to the machine or server with an ID, and receive the commands of a
// class. A completion runs once with an error code and the answer (except
// that a retrying send started after shutdown completes at once with
// "Cancel"); completions and receivers run on the thread that delivers them,
// never under a lock of the channel.
class ISecureNetwork
{
public:
    using Completion =
        std::function<void(const boost::system::error_code&, const klhelper::BCommand&)>;
    using DataReceiver = std::function<void(const SecureNetworkData&)>;

    virtual ~ISecureNetwork();

    virtual void SendSecureCommand(std::uint32_t destination, const klhelper::BCommand& command,
                                   Completion completion) = 0;
    virtual void SendSecurePayload(std::uint32_t destination,
                                   klhelper::SecureNetworkCommands::PayloadType payloadType,
                                   const klhelper::ByteArrayTuple& payload,
                                   Completion completion) = 0;
    // Every command of the class (parameter 254) that arrives; disconnecting
    // the connection unregisters.
    virtual boost::signals2::connection RegisterCommandReceiver(int commandClass,
                                                                DataReceiver receiver) = 0;
};

}  // namespace klencrypt
