#include "core/wire/CCmdDataStream.h"

#include <string>

#include "core/errors/CException.h"

namespace klhelper
{

CCmdDataStream::CCmdDataStream(const std::uint8_t* begin, std::size_t size)
    : m_begin(begin), m_size(begin ? size : 0), m_headerLength(kFrameHeaderLength)
{
    ValidityCheck();
    m_payload = m_begin + m_headerLength;
}

void CCmdDataStream::ValidityCheck() const
{
    if (m_size < m_headerLength + kMinimumStreamHeaderLength)
    {
        throw CCmdDataStreamException("CCmdDataStream::ValidityCheck(): not enough data: " +
                                      std::to_string(m_size));
    }
}

}  // namespace klhelper
