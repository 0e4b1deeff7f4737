#pragma once

#include <cstdint>
#include <memory>

namespace klshared
{

class BlockInformationProxy;

// The failed-attempt records one login answers to: always the partner ID's,
// and for a partner whose ID is only its own claim (a LAN partner) also the
// record of the address it connects from. The strictest record rules: a
// block of either refuses the login, the attempts are the fewest either
// allows, and every failure counts in both. A partner never blocked gets 5
// attempts, after a block 2 per login; a block lasts 30 seconds, doubling
// with every further block of the same record.
//
// Threads: the login thread only.
class LoginAttemptRecords
{
public:
    LoginAttemptRecords(std::shared_ptr<BlockInformationProxy> partner,
                        std::shared_ptr<BlockInformationProxy> address);

    // Seconds until the later block of the two ends; 0 when neither blocks.
    std::uint32_t BlockedSecondsLeft(std::uint32_t now) const;
    std::int32_t AttemptsLeft() const;
    void CountFailure();
    // The login failed: the partner ID is blocked, the address as well once
    // its attempts are used up.
    void Block(std::uint32_t now);
    void Succeeded();

private:
    const std::shared_ptr<BlockInformationProxy> m_partner;
    const std::shared_ptr<BlockInformationProxy> m_address;
};

}  // namespace klshared
