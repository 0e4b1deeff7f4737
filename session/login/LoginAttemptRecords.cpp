/*
 * Applies the outcome of a login to one or two block records: the partner's, which must not be
 * null, and the address's, which may be. Queries return the stricter value of the two, and a block
 * clears the failure count so that a new round starts. The caller passes the time in seconds, so
 * all calls must use the same clock.
 */
#include "session/login/LoginAttemptRecords.h"

#include <algorithm>

#include "session/login/BlockInformationProxy.h"

namespace klshared
{
namespace
{
constexpr std::int32_t kFirstAttempts = 5;
constexpr std::int32_t kAttemptsAfterBlock = 2;
constexpr std::uint32_t kFirstBlockSeconds = 30;

// Three failures leave a never blocked record 5 - 3 = 2 attempts. The result can drop below zero,
// so test for <= 0.
std::int32_t AttemptsLeftOf(const BlockInformationProxy& record)
{
    return (record.GetBlockCount() == 0 ? kFirstAttempts : kAttemptsAfterBlock) -
           record.GetFailedAttempts();
}

std::uint32_t SecondsLeftOf(const BlockInformationProxy& record, std::uint32_t now)
{
    // Compared first because the unsigned difference would wrap to a huge wait once the block is
    // over.
    return now < record.GetBlockedUntil() ? record.GetBlockedUntil() - now : 0;
}

void BlockRecord(BlockInformationProxy& record, std::uint32_t now)
{
    const std::uint32_t count = record.GetBlockCount();
    // Uses the count before its increment: counts 0, 1 and 2 give 30, 60 and 120 seconds. The
    // modulo keeps the shift below 32, where it would be undefined.
    record.SetBlockedUntil(now + (kFirstBlockSeconds << (count % 32)));
    record.SetBlockCount(count + 1);
    record.SetFailedAttempts(0);
}
}  // namespace

LoginAttemptRecords::LoginAttemptRecords(std::shared_ptr<BlockInformationProxy> partner,
                                         std::shared_ptr<BlockInformationProxy> address)
    : m_partner(std::move(partner)), m_address(std::move(address))
{
}

std::uint32_t LoginAttemptRecords::BlockedSecondsLeft(std::uint32_t now) const
{
    const std::uint32_t partner = SecondsLeftOf(*m_partner, now);
    return m_address ? std::max(partner, SecondsLeftOf(*m_address, now)) : partner;
}

std::int32_t LoginAttemptRecords::AttemptsLeft() const
{
    const std::int32_t partner = AttemptsLeftOf(*m_partner);
    return m_address ? std::min(partner, AttemptsLeftOf(*m_address)) : partner;
}

void LoginAttemptRecords::CountFailure()
{
    m_partner->SetFailedAttempts(m_partner->GetFailedAttempts() + 1);
    if (m_address)
    {
        m_address->SetFailedAttempts(m_address->GetFailedAttempts() + 1);
    }
}

void LoginAttemptRecords::Block(std::uint32_t now)
{
    BlockRecord(*m_partner, now);
    // Relies on CountFailure having run: an address with 3 of its first 5 attempts used stays
    // open.
    if (m_address && AttemptsLeftOf(*m_address) <= 0)
    {
        BlockRecord(*m_address, now);
    }
}

void LoginAttemptRecords::Succeeded()
{
    m_partner->SetFailedAttempts(0);
    m_partner->MarkForRemoval();
    if (m_address)
    {
        m_address->SetFailedAttempts(0);
        m_address->MarkForRemoval();
    }
}

}  // namespace klshared
