#include "gui/client/screen/RemoteCursor.h"

namespace klgui
{

void RemoteCursor::SetPalette(const klhelper::ByteArrayTuple& palette)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_palette = palette;
}

klhelper::ByteArrayTuple RemoteCursor::GetPalette() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_palette;
}

void RemoteCursor::SetPosition(Position position)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_position = position;
}

RemoteCursor::Position RemoteCursor::GetPosition() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_position;
}

void RemoteCursor::SetScalingFactor(double factor)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scalingFactor = factor;
}

double RemoteCursor::GetScalingFactor() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scalingFactor;
}

void RemoteCursor::ReceivedCursorCommand(const klhelper::BCommand& command)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_commands;
    m_lastCommand = command;
}

std::uint32_t RemoteCursor::GetCursorCommandCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

klhelper::BCommand RemoteCursor::GetLastCursorCommand() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastCommand;
}

}  // namespace klgui
