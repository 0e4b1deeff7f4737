#pragma once

#include <memory>
#include <vector>

#include "media/pipeline/units/Data.h"

namespace MultimediaPipeline
{

// A bundle of units: one per input of a fusion pipe, or one per part of a
// split, in that order. The bundle shares the ownership of its members.
// Clone, CreateEmpty and CopyFrom carry neither the members nor the base
// fields: a bundle is made by the stage that fills it, never duplicated.
class FusionData : public Data
{
public:
    using Items = std::vector<std::shared_ptr<Data>>;

    FusionData() = default;
    explicit FusionData(const Items& items) : m_items(items) {}

    const DataType& GetDataType() const override { return m_dataType; }
    int GetKind() const override { return DataKindFusion; }
    Data* Clone() const override;
    Data* CreateEmpty() const override { return new FusionData; }
    void CopyFrom(const Data&) override {}

    const Items& GetItems() const { return m_items; }
    Items& GetItems() { return m_items; }

private:
    DataTypeFusion m_dataType;
    Items m_items;
};

}  // namespace MultimediaPipeline
