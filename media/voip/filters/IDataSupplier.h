#pragma once

#include <functional>

#include <boost/signals2/connection.hpp>

#include "media/pipeline/stages/PipeInputPort.h"

namespace MultimediaPipeline
{

// Offers the units that pass a point of a pipeline to observers (a level
// meter, a recorder), each getting a copy of its own.
class IDataSupplier
{
public:
    using Observer = std::function<void(const DataPtr&)>;

    virtual ~IDataSupplier() = default;
    // Any thread; disconnecting the connection stops the calls.
    virtual boost::signals2::connection Connect(const Observer& observer) = 0;
};

}  // namespace MultimediaPipeline
