#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

namespace klhelper
{

// Values handed from any number of threads to one consumer, which takes
// them in bursts: a push adds to a list without a lock and says whether the
// list was empty, so that only that push has the consumer run (posts it to
// its strand); the consumer takes everything pushed until then, oldest
// first. One post and one wake for a burst instead of one for each value.
//
// A consumer that hands its taken nodes back (Recycle, then HandBack) lets
// later pushes reuse them: the nodes go between the two sides as whole
// chains through one slot. A pushing thread takes the whole chain into a
// list of its own, which serves its later pushes into any inbox of the same
// type without an atomic operation, and takes the next chain of the inbox
// it pushes into once that list is empty; so a push allocates only while no
// spare node has come back, and costs one atomic operation, not three.
//
// Threads: Push from any thread; TakeOldestFirst, Recycle and HandBack from
// one thread at a time (the consumer's strand). Values left at destruction
// are destroyed.
template <typename T>
class BurstInbox
{
public:
    struct Node
    {
        T value;
        Node* next;
    };

    // The nodes a consumer keeps for reuse at most; more are freed.
    static constexpr std::size_t kMaxRecycled = 4096;

    BurstInbox() = default;
    ~BurstInbox()
    {
        Delete(m_newest.exchange(nullptr, std::memory_order_acquire));
        Delete(m_spare.exchange(nullptr, std::memory_order_acquire));
        Delete(m_recycled);
    }
    BurstInbox(const BurstInbox&) = delete;
    BurstInbox& operator=(const BurstInbox&) = delete;

    // True when the inbox was empty: the caller has the consumer take it.
    bool Push(T value)
    {
        Node* const added = MakeNode(std::move(value), nullptr);
        return PushChain(added, added);
    }

    // A node for a value ahead of `next`, not pushed yet: one of this
    // thread's spare nodes, or a new one. The caller pushes it (PushChain)
    // or deletes it.
    Node* MakeNode(T&& value, Node* next)
    {
        Node* const made = SpareNode();
        if (made == nullptr)
        {
            return new Node{std::move(value), next};
        }
        made->value = std::move(value);
        made->next = next;
        return made;
    }

    // Pushes the nodes from `newest` along their links to `oldest` (whose
    // link it replaces) in one atomic operation, as if pushed one at a time
    // from the oldest. True when the inbox was empty.
    bool PushChain(Node* newest, Node* oldest)
    {
        Node* before = m_newest.load(std::memory_order_relaxed);
        oldest->next = before;
        while (!m_newest.compare_exchange_weak(before, newest, std::memory_order_release,
                                               std::memory_order_relaxed))
        {
            oldest->next = before;
        }
        // Once they are in the list the nodes are the consumer's, who may
        // take and free them at once: the answer comes from what they
        // replaced.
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

    // Keeps a taken node for a later push; its value is let go now (T must
    // be default-constructible).
    void Recycle(Node* node)
    {
        if (m_recycledCount >= kMaxRecycled)
        {
            delete node;
            return;
        }
        node->value = T();
        node->next = m_recycled;
        m_recycled = node;
        ++m_recycledCount;
    }

    // Offers the recycled nodes to the pushes, if they took the last
    // offer; otherwise they wait for the next call.
    void HandBack()
    {
        Node* empty = nullptr;
        if (m_recycled != nullptr &&
            m_spare.compare_exchange_strong(empty, m_recycled, std::memory_order_release,
                                            std::memory_order_relaxed))
        {
            m_recycled = nullptr;
            m_recycledCount = 0;
        }
    }

private:
    // The nodes this thread took and has not pushed yet. A node carries no
    // value while it waits, so any inbox of the type may use it; the list
    // is bounded by the chain it was filled with (kMaxRecycled), and freed
    // when the thread ends. The list itself is a plain pointer, which stays
    // usable after the freeing: a push from a later destructor of the
    // thread's end finds it empty and makes its node.
    struct SparesFreer
    {
        Node*& first;
        ~SparesFreer() { Delete(std::exchange(first, nullptr)); }
    };

    static Node*& ThisThreadsSpares()
    {
        thread_local Node* spares = nullptr;
        thread_local SparesFreer freer{spares};
        return spares;
    }

    // One of this thread's spare nodes, or null; an empty list takes the
    // whole chain this inbox's consumer handed back, if there is one.
    Node* SpareNode()
    {
        Node*& spares = ThisThreadsSpares();
        if (spares == nullptr)
        {
            if (m_spare.load(std::memory_order_relaxed) == nullptr)
            {
                return nullptr;
            }
            spares = m_spare.exchange(nullptr, std::memory_order_acquire);
            if (spares == nullptr)
            {
                return nullptr;
            }
        }
        Node* const taken = std::exchange(spares, spares->next);
        // The spare nodes went round the whole stream since they were
        // used: the next one's line comes while this one is filled.
        if (spares != nullptr)
        {
            __builtin_prefetch(spares, 1);
        }
        return taken;
    }

    // The words both sides change lie on a cache line of their own, and
    // the consumer's own words on the next: recycling a node, which the
    // consumer does for every value, does not take the line that every push
    // needs away from the pushing thread.
    static constexpr std::size_t kCacheLine = 64;

    alignas(kCacheLine) std::atomic<Node*> m_newest{nullptr};
    // The nodes handed back, for the pushes.
    std::atomic<Node*> m_spare{nullptr};
    // Consumer only: nodes recycled and not yet handed back.
    alignas(kCacheLine) Node* m_recycled = nullptr;
    std::size_t m_recycledCount = 0;
};

}  // namespace klhelper
