#include "media/voip/filters/TapFilter.h"

#include <boost/signals2/signal.hpp>

namespace MultimediaPipeline
{

struct TapFilter::Observers
{
    boost::signals2::signal<void(const DataPtr&)> signal;
};

TapFilter::TapFilter() : m_observers(std::make_unique<Observers>()) {}

TapFilter::~TapFilter() = default;

void TapFilter::Process(const DataPtr& unit)
{
    if (!m_observers->signal.empty())
    {
        // One clone for all observers, as each gets the same shared copy.
        m_observers->signal(DataPtr(unit->Clone()));
    }
    m_output.Push(unit);
}

boost::signals2::connection TapFilter::Connect(const Observer& observer)
{
    return m_observers->signal.connect(observer, boost::signals2::at_back);
}

}  // namespace MultimediaPipeline
