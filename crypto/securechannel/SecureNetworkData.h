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

// One message the secure channel received, as it hands it to its data
// handlers (by value): who sent it to whom, the command it carries, its
// serial number, the local endpoint that received it and the acknowledgement
// through which the receiver's answer goes back (under the same serial
// number). A copy shares the endpoint and the acknowledgement.
struct SecureNetworkData
{
    std::uint32_t sender = 0;
    std::uint32_t receiver = 0;
    klhelper::BCommand payload;
    std::uint32_t serialNumber = 0;
    std::shared_ptr<SecureNetwork> endpoint;
    std::shared_ptr<klhelper::CRCmdAck> acknowledgement;
};

}  // namespace klencrypt
