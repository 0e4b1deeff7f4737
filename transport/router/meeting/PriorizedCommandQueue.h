#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace klasiolib
{

class PriorizedCommmand;

// A participant's send queue: the higher priority leaves first, of equal
// priorities the lower sequence (PriorizedCommandOrder). Each priority has a
// list of its own in sequence order. The packets of one priority arrive
// nearly always in sequence order, so a push appends and a pop takes the
// front: no shared pointer moves through a heap's levels, and the lists keep
// their storage, so a queue in steady use allocates nothing.
//
// Threads: one at a time (the participant router's strand).
class PriorizedCommandQueue
{
public:
    using Entry = std::shared_ptr<PriorizedCommmand>;

    // The entry must not be null.
    void Push(Entry command);
    bool Empty() const { return m_size == 0; }
    std::size_t Size() const { return m_size; }
    // The entry that leaves next; only when not empty.
    const Entry& Top() const;
    // Takes the entry that Top names; only when not empty.
    Entry Pop();

private:
    struct Level
    {
        std::uint32_t priority;
        // Taken from `front` on; what lies before it was taken already.
        std::vector<Entry> entries;
        std::size_t front = 0;

        bool Empty() const { return front == entries.size(); }
    };

    Level& FindOrAddLevel(std::uint32_t priority);
    Level& FirstFilledLevel();
    const Level& FirstFilledLevel() const;

    // Highest priority first; a level stays once made, empty or not (there
    // are at most as many as the meeting's streams have priorities).
    std::vector<Level> m_levels;
    std::size_t m_size = 0;
};

}  // namespace klasiolib
