#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "media/pipeline/units/Data.h"

namespace MultimediaPipeline
{

using DataPtr = std::shared_ptr<Data>;

// Where units enter a pipe. Ports are made by pipes; the callables inside
// hold their pipe, so a pipe lives at least as long as any of its ports. A
// pipe that keeps its units gives a second callable, which takes over the
// unit a pusher lets go of instead of copying it.
class PipeInputPort
{
public:
    using Receiver = std::function<void(const DataPtr&)>;
    using Taker = std::function<void(DataPtr&&)>;

    explicit PipeInputPort(Receiver receiver, Taker taker = nullptr)
        : m_receiver(std::move(receiver)), m_taker(std::move(taker))
    {
    }

    // Throws std::bad_function_call for an empty callable; ports made by
    // pipes are never empty.
    void Push(const DataPtr& unit) const { m_receiver(unit); }
    void Push(DataPtr&& unit) const
    {
        if (m_taker)
        {
            m_taker(std::move(unit));
        }
        else
        {
            m_receiver(unit);
        }
    }

private:
    Receiver m_receiver;
    Taker m_taker;
};

using PipeInputPortPtr = std::shared_ptr<PipeInputPort>;

}  // namespace MultimediaPipeline
