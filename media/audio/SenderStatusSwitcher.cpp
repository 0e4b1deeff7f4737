#include "media/audio/SenderStatusSwitcher.h"

#include <algorithm>

#include "core/logging/Logging.h"

namespace klmultimedia
{

void SenderStatusSwitcher::Reset()
{
    if (m_open)
    {
        m_open = false;
        Emit(false);
    }
    m_lastSequence = -1;
    m_closeSequence = -1;
    m_sequenceAtClose = -1;
    m_discarded = 0;
}

void SenderStatusSwitcher::OnPacket(std::int32_t sequence)
{
    m_lastSequence = sequence;
    if (m_closeSequence >= sequence)
    {
        ++m_discarded;  // from before the close, or the closed talk spurt itself
        return;
    }
    if (m_open)
    {
        return;
    }
    if (m_discarded != 0)
    {
        const std::int64_t expected = std::max<std::int64_t>(
            0, static_cast<std::int64_t>(m_closeSequence) - m_sequenceAtClose);
        klhelper::Log(klhelper::LogFormat(L"%1%SenderStatusSwitcher: Discard %2% packets in state "
                                          L"closed with last packetID before close = %3%. "
                                          L"Expected %4% packets.") %
                          m_logPrefix % m_discarded % m_closeSequence % expected,
                      klhelper::LogLevelWarning);
        m_discarded = 0;
    }
    m_open = true;
    Emit(true);
}

void SenderStatusSwitcher::Close(std::int32_t sequence)
{
    m_closeSequence = sequence;
    m_sequenceAtClose = m_lastSequence;
    if (m_open)
    {
        m_open = false;
        Emit(false);
    }
}

void SenderStatusSwitcher::Emit(bool open)
{
    for (const auto& handler : m_handlers)
    {
        handler(open);
    }
}

}  // namespace klmultimedia
