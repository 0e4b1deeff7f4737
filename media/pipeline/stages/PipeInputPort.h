#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "media/pipeline/units/Data.h"

namespace MultimediaPipeline
{

using DataPtr = std::shared_ptr<Data>;

// Where units enter a pipe. Ports are made by pipes; the callable inside
// holds its pipe, so a pipe lives at least as long as any of its ports.
class PipeInputPort
{
public:
    using Receiver = std::function<void(const DataPtr&)>;

    explicit PipeInputPort(Receiver receiver) : m_receiver(std::move(receiver)) {}

    // Throws std::bad_function_call for an empty callable; ports made by
    // pipes are never empty.
    void Push(const DataPtr& unit) const { m_receiver(unit); }

private:
    Receiver m_receiver;
};

using PipeInputPortPtr = std::shared_ptr<PipeInputPort>;

}  // namespace MultimediaPipeline
