#include "media/voip/filters/TapFilter.h"

#include <utility>

#include <boost/signals2/signal.hpp>

#include "core/errors/CException.h"
#include "core/logging/Logging.h"

namespace MultimediaPipeline
{

struct TapFilter::Observers
{
    boost::signals2::signal<void(const DataPtr&)> signal;
    bool refusalLogged = false;
};

TapFilter::TapFilter() : m_observers(std::make_unique<Observers>()) {}

TapFilter::~TapFilter() = default;

void TapFilter::Process(const DataPtr& unit)
{
    if (!m_observers->signal.empty())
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
    m_output.Push(unit);
}

boost::signals2::connection TapFilter::Connect(const Observer& observer)
{
    return m_observers->signal.connect(observer, boost::signals2::at_back);
}

}  // namespace MultimediaPipeline
