#pragma once

#include <memory>

#include "media/pipeline/units/FusionData.h"

namespace MultimediaPipeline
{

// Cuts a unit into a number of parts, returned in order as a bundle.
class IDataSplitter
{
public:
    virtual ~IDataSplitter() = default;
    virtual std::shared_ptr<FusionData> Split(const std::shared_ptr<Data>& unit,
                                              unsigned partCount) = 0;
    virtual bool CanSplit(int kind) const = 0;
};

// Joins the parts of a bundle into one unit.
class IDataMerger
{
public:
    virtual ~IDataMerger() = default;
    virtual std::shared_ptr<Data> Merge(const std::shared_ptr<FusionData>& bundle,
                                        unsigned partCount) = 0;
    virtual bool CanMerge(int kind) const = 0;
};

}  // namespace MultimediaPipeline
