#pragma once

#include <cstdint>
#include <memory>

#include "app/utilities/BlockInformation.h"

namespace klshared
{

// One partner's record of failed logins as one login sees it: fetched from
// the network side's table (type 46, class 1, to mask 1) when created,
// changed locally, written back when destroyed. Blocked-until and the block
// count travel back as increases, so that overlapping logins of one partner
// add up instead of overwriting each other.
//
// The table keeps the records of partner IDs and, apart from them, those of
// partner addresses (parameter 7 set), for partners whose ID is only their
// own claim.
//
// Created and used on one login thread; the fetch's answer arrives on the
// IPC thread before Fetch returns.
class BlockInformationProxy : public klclientbase::BlockInformation
{
public:
    static constexpr std::uint32_t kFetchTimeoutSeconds = 2;

    enum class Key
    {
        PartnerID,
        PartnerAddress,  // an IPv4 address in host order
    };

    // Fetches the record; empty when the network side gave no answer (then
    // nothing is ever written back: a zero record would erase the count).
    static std::shared_ptr<BlockInformationProxy> Fetch(std::uint32_t key,
                                                        Key kind = Key::PartnerID);
    ~BlockInformationProxy() override;

    // A time below the fetched one is ignored.
    void SetBlockedUntil(std::uint32_t blockedUntil) override;
    std::uint32_t GetBlockedUntil() const override;
    void SetBlockCount(std::uint32_t blockCount) override;
    std::uint32_t GetBlockCount() const override;
    // The write-back erases the partner's record.
    void MarkForRemoval() { m_remove = true; }

    BlockInformationProxy(std::uint32_t key, Key kind);

private:
    const std::uint32_t m_key;
    const Key m_kind;
    std::uint32_t m_fetchedBlockedUntil = 0;
    std::uint32_t m_fetchedBlockCount = 0;
    std::uint32_t m_blockedUntilIncrease = 0;
    std::uint32_t m_blockCountIncrease = 0;
    bool m_remove = false;
};

}  // namespace klshared
