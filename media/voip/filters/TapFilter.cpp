#include "media/voip/filters/TapFilter.h"

#include <atomic>
#include <cstdint>
#include <utility>

#include <boost/signals2/signal.hpp>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"

namespace MultimediaPipeline
{

struct TapFilter::Observers
{
    boost::signals2::signal<void(const DataPtr&)> signal;
    // Counts the connections made, and is set back to 0 by the unit that
    // finds none left: a tap without observers passes its units without
    // taking the signal's mutex, as most taps do most of the time. A
    // connection made while that unit looks counts again after it.
    std::atomic<std::uint64_t> connections{0};
    bool refusalLogged = false;

    bool Any()
    {
        std::uint64_t made = connections.load(std::memory_order_acquire);
        if (made == 0)
        {
            return false;
        }
        if (!signal.empty())
        {
            return true;
        }
        connections.compare_exchange_strong(made, 0, std::memory_order_relaxed);
        return false;
    }
};

TapFilter::TapFilter() : m_observers(std::make_unique<Observers>()) {}

TapFilter::~TapFilter() = default;

void TapFilter::Process(const DataPtr& unit)
{
    Show(unit);
    m_output.Push(unit);
}

void TapFilter::ProcessOwned(DataPtr&& unit)
{
    Show(unit);
    m_output.Push(std::move(unit));
}

void TapFilter::Show(const DataPtr& unit)
{
    if (m_observers->Any())
    {
        DataPtr copy;
        try
        {
            copy.reset(unit->Clone());
        }
        catch (const klhelper::CException&)
        {
            // Interleaved frames refuse to be duplicated: the observers miss
            // them, the stages behind the tap do not.
            if (!std::exchange(m_observers->refusalLogged, true))
            {
                klhelper::Log(klhelper::LogFormat(L"TapFilter: units of kind %1% cannot be "
                                                  L"copied for observers and pass unobserved") %
                                  unit->GetKind(),
                              klhelper::LogLevelWarning);
            }
        }
        if (copy)
        {
            // One clone shared by all observers.
            m_observers->signal(copy);
        }
    }
}

boost::signals2::connection TapFilter::Connect(const Observer& observer)
{
    boost::signals2::connection connection =
        m_observers->signal.connect(observer, boost::signals2::at_back);
    m_observers->connections.fetch_add(1, std::memory_order_release);
    return connection;
}

}  // namespace MultimediaPipeline
