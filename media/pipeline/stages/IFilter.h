#pragma once

#include <string>

#include "media/pipeline/stages/PipeInputPort.h"

namespace MultimediaPipeline
{

// A stage that works on a unit and pushes its results into its output port.
// The pipe in front decides the thread: behind an asynchronous pipe Process
// is never entered twice at once. Output and wiring are set before units flow.
class IFilter
{
public:
    virtual ~IFilter() = default;
    virtual void Process(const DataPtr& unit) = 0;
    // A unit its caller lets go of: a filter that passes units on as they
    // came may move it on (TapFilter does), which spares the reference
    // count its two atomic operations at every stage of a chain.
    virtual void ProcessOwned(DataPtr&& unit) { Process(unit); }
    virtual void SetOutput(const PipeInputPortPtr& output) = 0;
    // The prefix a filter that logs puts in front of its own name.
    virtual void SetLogPrefix(const std::wstring& /*prefix*/, const std::wstring& /*name*/) {}
    virtual void Reset() = 0;
};

// Ends a chain: it has no output.
class ISinkFilter : public IFilter
{
public:
    void SetOutput(const PipeInputPortPtr&) override {}
};

// Produces units from outside the pipeline (a receiver of network commands).
class ISourceFilter : public IFilter
{
};

// Turns one unit into one result (or none); DelegatingFilter makes a filter
// of it.
class IProcessor
{
public:
    virtual ~IProcessor() = default;
    virtual DataPtr Process(const DataPtr& unit) = 0;
    virtual void Reset() = 0;
};

// A stage that produces units on its own (audio capture).
class IActiveSource
{
public:
    virtual ~IActiveSource() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

}  // namespace MultimediaPipeline
