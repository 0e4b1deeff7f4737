/*
 * Compares each packet number with the stamp of the last close to tell stragglers from a new talk
 * spurt, and signals only real changes of state. The stamp outlives the reopening, so late
 * stragglers are still counted then and reported at the next opening.
 */
#include "media/audio/capture/SenderStatusSwitcher.h"

#include <algorithm>

#include "core/logging/Logging.h"
#include "media/voip/jitter/StampOrder.h"

namespace klmultimedia
{

void SenderStatusSwitcher::Reset()
{
    if (m_open)
    {
        m_open = false;
        Emit(false);
    }
    m_lastSequence.reset();
    m_closeSequence.reset();
    m_sequenceAtClose.reset();
    m_discarded = 0;
}

void SenderStatusSwitcher::OnPacket(std::int32_t sequence)
{
    m_lastSequence = sequence;
    // Widened to a signed type, as negating the unsigned distance would wrap around.
    const std::int64_t restart = m_restartDistance;
    const std::optional<std::int32_t> close = m_closeSequence;
    if (m_closeSequence)
    {
        const std::int64_t afterClose = StampDistance(sequence, *m_closeSequence);
        if (afterClose < -restart || afterClose > restart)
        {
            m_closeSequence.reset();  // the sender began anew
        }
        else if (afterClose <= 0)
        {
            ++m_discarded;  // from before the close, or the closed talk spurt itself
            return;
        }
    }
    if (m_open)
    {
        return;
    }
    if (m_discarded != 0)
    {
        const std::int32_t closedAt = close.value_or(sequence);
        // With a close at 100 and 97 as the last arrival before it, 3 stragglers were still due.
        const std::int64_t expected =
            m_sequenceAtClose
                ? std::max<std::int64_t>(0, StampDistance(closedAt, *m_sequenceAtClose))
                : 0;
        klhelper::Log(klhelper::LogFormat(L"%1%SenderStatusSwitcher: Discard %2% packets in state "
                                          L"closed with last packetID before close = %3%. "
                                          L"Expected %4% packets.") %
                          m_logPrefix % m_discarded % closedAt % expected,
                      klhelper::LogLevelWarning);
        m_discarded = 0;
    }
    m_open = true;
    Emit(true);
}

void SenderStatusSwitcher::Close(std::int32_t sequence)
{
    // The stamp moves even when already closed, but a repeated notice signals nothing.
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
    // A handler must not call Connect, which could invalidate this iteration.
    for (const auto& handler : m_handlers)
    {
        handler(open);
    }
}

}  // namespace klmultimedia
