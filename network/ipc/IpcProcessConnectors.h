#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "core/io/ProcessConnectorList.h"

namespace klnetwork
{

// The IPC server's connectors of both its listeners, the TCP ones first and
// then the in-process ones, read as one list: a snapshot of each listener's
// list, taken together, without copying either. Stays as it was taken while
// connectors come and go. Any thread.
class IpcProcessConnectors
{
public:
    // Walks the first list and then the second; the lists outlive it.
    class const_iterator
    {
    public:
        using Element = std::shared_ptr<klhelper::CProcessConnector>;

        const_iterator(const Element* at, const Element* stop,
                       const klhelper::ProcessConnectorList* next)
            : m_at(at), m_stop(stop), m_next(next)
        {
            SkipToNext();
        }
        const Element& operator*() const { return *m_at; }
        const_iterator& operator++()
        {
            ++m_at;
            SkipToNext();
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }
        bool operator!=(const const_iterator& other) const { return m_at != other.m_at; }

    private:
        void SkipToNext()
        {
            if (m_at == m_stop && m_next != nullptr)
            {
                m_at = m_next->data();
                m_stop = m_at + m_next->size();
                m_next = nullptr;
            }
        }

        const Element* m_at;
        const Element* m_stop;
        const klhelper::ProcessConnectorList* m_next;
    };

    // Either snapshot may be null: that listener is not there.
    IpcProcessConnectors(klhelper::ProcessConnectorSnapshot accepted,
                         klhelper::ProcessConnectorSnapshot linked)
        : m_accepted(accepted ? std::move(accepted) : Empty()),
          m_linked(linked ? std::move(linked) : Empty())
    {
    }

    std::size_t size() const { return m_accepted->size() + m_linked->size(); }
    const_iterator begin() const
    {
        return const_iterator(m_accepted->data(), m_accepted->data() + m_accepted->size(),
                              m_linked.get());
    }
    const_iterator end() const
    {
        const auto* const stop = m_linked->data() + m_linked->size();
        return const_iterator(stop, stop, nullptr);
    }

private:
    static klhelper::ProcessConnectorSnapshot Empty()
    {
        static const klhelper::ProcessConnectorSnapshot empty =
            std::make_shared<const klhelper::ProcessConnectorList>();
        return empty;
    }

    klhelper::ProcessConnectorSnapshot m_accepted;
    klhelper::ProcessConnectorSnapshot m_linked;
};

}  // namespace klnetwork
