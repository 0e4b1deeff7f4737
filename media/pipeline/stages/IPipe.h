#pragma once

#include <memory>
#include <string>

#include "media/pipeline/stages/IFilter.h"

namespace MultimediaPipeline
{

// Decides on which thread the next filter runs. A chain is built by asking
// a pipe for a port, giving the port to the previous filter as its output
// and giving the pipe its filter.
class IPipe
{
public:
    IPipe() = default;
    IPipe(const IPipe&) = delete;
    IPipe& operator=(const IPipe&) = delete;
    virtual ~IPipe() = default;

    // A new port that feeds this pipe. Throws std::bad_weak_ptr when the
    // pipe is not owned by a shared pointer.
    virtual PipeInputPortPtr GetInputPort() = 0;
    // A unit already on its way keeps the filter it was handed to.
    virtual void SetFilter(const std::shared_ptr<IFilter>& filter) = 0;
    virtual void SetLogPrefix(const std::wstring& /*prefix*/) {}
};

}  // namespace MultimediaPipeline
