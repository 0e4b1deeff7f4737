#include "transport/router/meeting/PriorizedCommmand.h"

#include <memory>

#include <boost/system/error_code.hpp>

namespace klasiolib
{

PriorizedCommmand::PriorizedCommmand(const klhelper::CCommand& packet, std::uint32_t priority,
                                     std::uint32_t sequence, std::uint8_t streamFlag,
                                     std::uint32_t streamID, CompletionHandler sendHandler,
                                     CompletionHandler ackHandler)
    : m_command(std::make_shared<const klhelper::CCommand>(packet)),
      m_priority(priority),
      m_sendClass(packet.GetPieceFlags()),
      m_sequence(sequence),
      m_streamFlag(streamFlag),
      m_streamID(streamID),
      m_sendHandler(std::move(sendHandler)),
      m_ackHandler(std::move(ackHandler))
{
}

PriorizedCommmand::~PriorizedCommmand()
{
    PostCompletion(m_sendHandler, boost::system::error_code());
    PostCompletion(m_ackHandler, boost::system::error_code());
}

void PriorizedCommmand::RunCompletion() const
{
    if (m_completion)
    {
        m_completion();
    }
}

}  // namespace klasiolib
