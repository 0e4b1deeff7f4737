#include "media/pipeline/stages/FilterOutput.h"

#include "core/logging/Logging.h"

namespace MultimediaPipeline
{

void FilterOutput::Push(const DataPtr& unit)
{
    if (m_port)
    {
        m_port->Push(unit);
        return;
    }
    LogDrop();
}

void FilterOutput::Push(DataPtr&& unit)
{
    if (m_port)
    {
        m_port->Push(std::move(unit));
        return;
    }
    LogDrop();
}

void FilterOutput::LogDrop()
{
    if (!m_dropLogged.exchange(true))
    {
        klhelper::Log(klhelper::LogFormat(L"%1%: no output set, units are dropped until it is") %
                          m_filterName,
                      klhelper::LogLevelWarning);
    }
}

}  // namespace MultimediaPipeline
