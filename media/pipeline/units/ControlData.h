#pragma once

#include <cstdint>

#include "media/pipeline/units/Data.h"

namespace MultimediaPipeline
{

// Base of the control units, which travel in band between media units.
class ControlData : public Data
{
public:
    const DataType& GetDataType() const override { return m_dataType; }

private:
    DataTypeControlData m_dataType;
};

// The end of a stream. A marker only: CopyFrom copies nothing, so a clone
// carries none of the base fields.
class ControlDataEndOfStream : public ControlData
{
public:
    int GetKind() const override { return DataKindEndOfStream; }
    Data* Clone() const override;
    Data* CreateEmpty() const override;
    void CopyFrom(const Data& other) override;
};

// The upstream sender starts (non-zero) or stops (0) streaming.
class ControlDataSenderStatus : public ControlData
{
public:
    int GetKind() const override { return DataKindSenderStatus; }
    Data* Clone() const override;
    Data* CreateEmpty() const override;
    void CopyFrom(const Data& other) override;

    std::int32_t GetStatus() const { return m_status; }
    void SetStatus(std::int32_t status) { m_status = status; }

private:
    std::int32_t m_status = 0;
};

// Asks the stages it passes to return to their initial state.
class ControlDataReset : public ControlData
{
public:
    explicit ControlDataReset(std::uint8_t flag = 0) : m_flag(flag) {}

    int GetKind() const override { return DataKindReset; }
    Data* Clone() const override;
    Data* CreateEmpty() const override;
    void CopyFrom(const Data& other) override;

    std::uint8_t GetFlag() const { return m_flag; }

private:
    std::uint8_t m_flag;
};

}  // namespace MultimediaPipeline
