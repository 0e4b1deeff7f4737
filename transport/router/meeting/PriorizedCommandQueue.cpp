#include "transport/router/meeting/PriorizedCommandQueue.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "transport/router/meeting/PriorizedCommmand.h"

namespace klasiolib
{

namespace
{

// Taken entries are dropped from a list's front once there are this many
// and they are more than half of it: each entry moves at most once more.
constexpr std::size_t kCompactFront = 64;

}  // namespace

void PriorizedCommandQueue::Push(Entry command)
{
    Level& level = FindOrAddLevel(command->GetPriority());
    std::vector<Entry>& entries = level.entries;
    const std::uint32_t sequence = command->GetSequence();
    if (level.Empty() || entries.back()->GetSequence() < sequence)
    {
        entries.push_back(std::move(command));
    }
    else
    {
        const auto after = std::upper_bound(
            entries.begin() + static_cast<std::ptrdiff_t>(level.front), entries.end(), sequence,
            [](std::uint32_t value, const Entry& entry) { return value < entry->GetSequence(); });
        entries.insert(after, std::move(command));
    }
    ++m_size;
}

const PriorizedCommandQueue::Entry& PriorizedCommandQueue::Top() const
{
    const Level& level = FirstFilledLevel();
    return level.entries[level.front];
}

PriorizedCommandQueue::Entry PriorizedCommandQueue::Pop()
{
    Level& level = FirstFilledLevel();
    Entry taken = std::move(level.entries[level.front]);
    ++level.front;
    --m_size;
    if (level.Empty())
    {
        level.entries.clear();
        level.front = 0;
    }
    else if (level.front >= kCompactFront && level.front * 2 > level.entries.size())
    {
        level.entries.erase(level.entries.begin(),
                            level.entries.begin() + static_cast<std::ptrdiff_t>(level.front));
        level.front = 0;
    }
    return taken;
}

PriorizedCommandQueue::Level& PriorizedCommandQueue::FindOrAddLevel(std::uint32_t priority)
{
    auto found =
        std::find_if(m_levels.begin(), m_levels.end(),
                     [priority](const Level& level) { return level.priority <= priority; });
    if (found == m_levels.end() || found->priority != priority)
    {
        found = m_levels.insert(found, Level{priority, {}, 0});
    }
    return *found;
}

PriorizedCommandQueue::Level& PriorizedCommandQueue::FirstFilledLevel()
{
    return const_cast<Level&>(std::as_const(*this).FirstFilledLevel());
}

const PriorizedCommandQueue::Level& PriorizedCommandQueue::FirstFilledLevel() const
{
    return *std::find_if(m_levels.begin(), m_levels.end(),
                         [](const Level& level) { return !level.Empty(); });
}

}  // namespace klasiolib
