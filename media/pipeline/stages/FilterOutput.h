#pragma once

#include <atomic>
#include <string>

#include "media/pipeline/stages/PipeInputPort.h"

namespace MultimediaPipeline
{

// The output port of a filter. A unit that arrives before the owner has set
// the port is dropped, with one log line per filter, rather than pushed into
// nothing (which would throw into a pool thread).
class FilterOutput
{
public:
    explicit FilterOutput(std::wstring filterName) : m_filterName(std::move(filterName)) {}

    void Set(const PipeInputPortPtr& port) { m_port = port; }
    bool IsSet() const { return m_port != nullptr; }
    void Push(const DataPtr& unit);
    void Push(DataPtr&& unit);

private:
    void LogDrop();

    std::wstring m_filterName;
    PipeInputPortPtr m_port;
    std::atomic<bool> m_dropLogged{false};
};

}  // namespace MultimediaPipeline
