#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace klmultimedia
{

// Turns the sender's notices that it stopped after a packet, and the packet
// numbers that keep arriving, into an open/closed signal: a packet newer
// than the last close opens a new talk spurt, the stragglers of a closed one
// are discarded (and counted). Numbers are compared in serial-number order;
// one further than `restartDistance` before or after the close is a sender
// that began anew, whose talk spurt opens and whose close stamp is
// forgotten. Owned by one jitter buffer, which calls it under its lock; the
// handlers run synchronously inside OnPacket, Close and Reset.
class SenderStatusSwitcher
{
public:
    using Handler = std::function<void(bool open)>;

    explicit SenderStatusSwitcher(std::uint32_t restartDistance)
        : m_restartDistance(restartDistance)
    {
    }

    void Connect(Handler handler) { m_handlers.push_back(std::move(handler)); }
    void SetLogPrefix(const std::wstring& prefix) { m_logPrefix = prefix; }

    // Closes (signalling false when open) and forgets every number.
    void Reset();
    void OnPacket(std::int32_t sequence);
    // The sender stopped after `sequence`.
    void Close(std::int32_t sequence);
    bool IsOpen() const { return m_open; }

private:
    void Emit(bool open);

    const std::uint32_t m_restartDistance;
    std::optional<std::int32_t> m_lastSequence;
    std::optional<std::int32_t> m_closeSequence;
    std::optional<std::int32_t> m_sequenceAtClose;
    std::uint32_t m_discarded = 0;
    bool m_open = false;
    std::vector<Handler> m_handlers;
    std::wstring m_logPrefix;
};

}  // namespace klmultimedia
