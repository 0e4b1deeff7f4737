#pragma once

#include <cstdint>
#include <memory>

#include "transport/base/PostCompletion.h"

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

class PriorizedCommmand;

// Makes the prioritized commands of a meeting's routed packets. The meeting
// control holds one; the network side's derived factory makes the kind its
// sessions send. This base makes plain ones.
//
// Threads: any; the base keeps no state.
class CPriorizedCommandFactory
{
public:
    virtual ~CPriorizedCommandFactory();

    virtual std::shared_ptr<PriorizedCommmand> CreatePriorizedCommand(
        const klhelper::CCommand& packet, std::uint32_t priority, std::uint32_t sequence,
        std::uint8_t streamFlag, std::uint32_t streamID, CompletionHandler sendHandler,
        CompletionHandler ackHandler);
};

}  // namespace klasiolib
