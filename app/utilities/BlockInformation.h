#pragma once

#include <cstdint>

namespace klclientbase
{

// The state of the protection against repeated failed logins for one
// identifier: until when logins are refused (seconds of the core clock), how
// often they were blocked and how many attempts failed since. Derived
// classes combine these with values kept elsewhere. No lock: the owner
// serialises access.
class BlockInformation
{
public:
    explicit BlockInformation(std::int32_t id) : m_id(id) {}
    virtual ~BlockInformation() = default;

    virtual void SetBlockedUntil(std::uint32_t blockedUntil) { m_blockedUntil = blockedUntil; }
    virtual std::uint32_t GetBlockedUntil() const { return m_blockedUntil; }
    virtual void SetBlockCount(std::uint32_t blockCount) { m_blockCount = blockCount; }
    virtual std::uint32_t GetBlockCount() const { return m_blockCount; }
    virtual void SetFailedAttempts(std::int32_t failedAttempts)
    {
        m_failedAttempts = failedAttempts;
    }
    virtual std::int32_t GetFailedAttempts() const { return m_failedAttempts; }

    bool IsFor(std::int32_t id) const { return m_id == id; }

private:
    const std::int32_t m_id;
    std::uint32_t m_blockedUntil = 0;
    std::uint32_t m_blockCount = 0;
    std::int32_t m_failedAttempts = 0;
};

}  // namespace klclientbase
