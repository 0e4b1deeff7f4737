#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace klasiolib
{

// Fixed tables of 64-bit counters that any thread may update without a
// common lock: groups (a running total and four derived values each), values
// (a counter that may be linked to a group counting its increments and one
// counting its decrements) and series (none in this program). Each 64-bit
// update is atomic on its own; a value and its linked group are updated one
// after the other, so a reader may see one without the other.
//
// Indexes are not checked: callers pass valid ones. Any thread.
class CStatisticsBase : public std::enable_shared_from_this<CStatisticsBase>
{
public:
    static constexpr std::uint32_t kNoLink = 0xFFFFFFFF;

    CStatisticsBase(std::uint32_t groupCount, std::uint32_t valueCount, std::uint32_t seriesCount);
    virtual ~CStatisticsBase();
    CStatisticsBase(const CStatisticsBase&) = delete;
    CStatisticsBase& operator=(const CStatisticsBase&) = delete;

    // Nothing for an amount of 0.
    void AddToGroup(std::uint32_t group, std::uint64_t amount);
    std::uint64_t GetGroupTotal(std::uint32_t group) const;
    // Derived value 0 to 3 of a group (rate windows; nothing maintains them).
    std::uint64_t GetGroupValue(std::uint32_t index, std::uint32_t group) const;

    // Nothing for 0; otherwise the value changes and the linked group counts
    // the amount.
    void AddToValue(std::uint32_t value, std::uint64_t amount);
    void SubtractFromValue(std::uint32_t value, std::uint64_t amount);
    // The linked group counts 1, then the value changes by 1; the new value.
    std::uint64_t IncrementValue(std::uint32_t value);
    std::uint64_t DecrementValue(std::uint32_t value);
    std::uint64_t GetValue(std::uint32_t value) const;

    // Sets the groups that count a value's increments and decrements; a link
    // not below the group count is none.
    void SetLinks(std::uint32_t value, std::uint32_t incrementGroup, std::uint32_t decrementGroup);

private:
    struct Group
    {
        std::atomic<std::uint64_t> totals[4] = {};
        std::atomic<std::uint64_t> derived[4] = {};
    };
    struct Value
    {
        std::atomic<std::uint64_t> value{0};
        std::uint32_t incrementLink = kNoLink;
        std::uint32_t decrementLink = kNoLink;
    };

    void CountInLinkedGroup(std::uint32_t link, std::uint64_t amount);

    std::vector<Group> m_groups;
    std::vector<Value> m_values;
};

// Adds an amount to a value for its lifetime: construction adds, destruction
// subtracts again (both counted in the linked groups).
class CStatisticsBaseScope
{
public:
    CStatisticsBaseScope(std::shared_ptr<CStatisticsBase> statistics, std::uint32_t value,
                         std::uint64_t amount);
    ~CStatisticsBaseScope();
    CStatisticsBaseScope(const CStatisticsBaseScope&) = delete;
    CStatisticsBaseScope& operator=(const CStatisticsBaseScope&) = delete;

private:
    std::shared_ptr<CStatisticsBase> m_statistics;
    std::uint32_t m_value;
    std::uint64_t m_amount;
};

}  // namespace klasiolib
