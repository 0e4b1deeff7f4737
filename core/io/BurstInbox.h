#pragma once

#include <atomic>
#include <utility>

namespace klhelper
{

// Values handed from any number of threads to one consumer, which takes
// them in bursts: a push adds to a list without a lock and says whether the
// list was empty, so that only that push has the consumer run (posts it to
// its strand); the consumer takes everything pushed until then, oldest
// first. One post and one wake for a burst instead of one for each value.
//
// Threads: Push from any thread; TakeOldestFirst from one thread at a time
// (the consumer's strand). Values left at destruction are destroyed.
template <typename T>
class BurstInbox
{
public:
    struct Node
    {
        T value;
        Node* next;
    };

    BurstInbox() = default;
    ~BurstInbox() { Delete(m_newest.exchange(nullptr, std::memory_order_acquire)); }
    BurstInbox(const BurstInbox&) = delete;
    BurstInbox& operator=(const BurstInbox&) = delete;

    // True when the inbox was empty: the caller has the consumer take it.
    bool Push(T value)
    {
        Node* before = m_newest.load(std::memory_order_relaxed);
        auto* const added = new Node{std::move(value), before};
        while (!m_newest.compare_exchange_weak(before, added, std::memory_order_release,
                                               std::memory_order_relaxed))
        {
            added->next = before;
        }
        // Once it is in the list the node is the consumer's, who may take
        // and free it at once: the answer comes from what it replaced.
        return before == nullptr;
    }

    // Every value pushed so far as a chain, oldest first, that the caller
    // owns (Delete, or one node at a time).
    Node* TakeOldestFirst()
    {
        Node* newestFirst = m_newest.exchange(nullptr, std::memory_order_acquire);
        Node* oldestFirst = nullptr;
        while (newestFirst != nullptr)
        {
            Node* const next = newestFirst->next;
            newestFirst->next = oldestFirst;
            oldestFirst = newestFirst;
            newestFirst = next;
        }
        return oldestFirst;
    }

    static void Delete(Node* chain)
    {
        while (chain != nullptr)
        {
            delete std::exchange(chain, chain->next);
        }
    }

private:
    std::atomic<Node*> m_newest{nullptr};
};

}  // namespace klhelper
