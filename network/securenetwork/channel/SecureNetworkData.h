#pragma once

#include <cstdint>
#include <memory>

#include "core/wire/BCommand.h"

namespace klhelper
{
class CRCmdAck;
}

namespace klencrypt
{

class SecureNetwork;

// What the secure channel delivers to a receiver: one decrypted command, who
// sent it to which ID under which serial, the facade it arrived on and the
// acknowledgement through which the receiver answers (completing it sends
// the reply, encrypted, back to the sender). A copy shares the facade and
// the acknowledgement.
struct SecureNetworkData
{
    std::uint32_t senderID = 0;
    std::uint32_t destinationID = 0;
    klhelper::BCommand command;
    std::uint32_t serialNumber = 0;
    std::shared_ptr<SecureNetwork> network;
    std::shared_ptr<klhelper::CRCmdAck> ack;
};

}  // namespace klencrypt
