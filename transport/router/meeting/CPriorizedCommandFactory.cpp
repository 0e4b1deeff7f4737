#include "transport/router/meeting/CPriorizedCommandFactory.h"

#include "transport/router/meeting/PriorizedCommmand.h"

namespace klasiolib
{

CPriorizedCommandFactory::~CPriorizedCommandFactory() = default;

std::shared_ptr<PriorizedCommmand> CPriorizedCommandFactory::CreatePriorizedCommand(
    const klhelper::CCommand& packet, std::uint32_t priority, std::uint32_t sequence,
    std::uint8_t streamFlag, std::uint32_t streamID, CompletionHandler sendHandler,
    CompletionHandler ackHandler)
{
    return std::make_shared<PriorizedCommmand>(packet, priority, sequence, streamFlag, streamID,
                                               std::move(sendHandler), std::move(ackHandler));
}

}  // namespace klasiolib
