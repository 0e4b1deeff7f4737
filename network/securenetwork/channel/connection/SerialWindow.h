#pragma once

#include <cstdint>

namespace klencrypt
{

// The replay protection of a secure connection's incoming requests. Each
// side numbers its packets from the seed the other side chose in the
// handshake, so the first request carries exactly that seed; every later
// one must be 1 to 10 ahead of the last accepted serial (modulo 2^32; up to
// nine packets may have been lost). A repeated or older serial, or a larger
// jump, is refused. One connection's mutex guards an object.
class SerialWindow
{
public:
    static constexpr std::uint32_t kWindow = 10;

    // After the handshake: the seed this side chose.
    void Start(std::uint32_t seed);
    void Clear();

    // Accepts the serial (and remembers it) or refuses it.
    bool Accept(std::uint32_t serial);

    std::uint32_t GetLastAccepted() const { return m_last; }

private:
    std::uint32_t m_last = 0;
    bool m_seedUsed = false;
};

}  // namespace klencrypt
