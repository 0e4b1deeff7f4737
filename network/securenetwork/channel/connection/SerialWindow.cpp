/*
 * Judges a serial by its unsigned distance from the last accepted one; a refused serial changes
 * nothing.
 */
#include "network/securenetwork/channel/connection/SerialWindow.h"

namespace klencrypt
{

void SerialWindow::Start(std::uint32_t seed)
{
    m_last = seed;
    m_seedUsed = false;
}

void SerialWindow::Clear()
{
    Start(0);
}

bool SerialWindow::Accept(std::uint32_t serial)
{
    // With m_last 0xFFFFFFFE, serial 3 gives 5 and passes; one behind gives 0xFFFFFFFF.
    const std::uint32_t ahead = serial - m_last;  // modulo 2^32
    const bool accepted = ahead == 0 ? !m_seedUsed : ahead <= kWindow;
    if (accepted)
    {
        m_last = serial;
        m_seedUsed = true;
    }
    return accepted;
}

}  // namespace klencrypt
