#pragma once

#include <cstdint>

namespace MultimediaPipeline
{

// The kind numbers a unit reports from GetKind.
enum DataKind : int
{
    DataKindFusion = 1,
    DataKindSenderStatus = 2,
    DataKindMuteChannel = 3,
    DataKindReset = 4,
    DataKindEndOfStream = 5,
    DataKindMonoPCMFrame = 6,
    DataKindPCMFrame = 7,
    DataKindEncodedAudioFrame = 8
};

// Describes what a unit carries; every unit holds its own descriptor.
class DataType
{
public:
    virtual int GetTypeId() const = 0;
    virtual bool IsStreamData() const { return false; }
    virtual ~DataType() = default;

protected:
    DataType() = default;
    DataType(const DataType&) = default;
    DataType& operator=(const DataType&) = default;
};

// Media descriptors derive this one.
class DataTypeStreamData : public DataType
{
public:
    bool IsStreamData() const override { return true; }
};

class DataTypeFusion : public DataType
{
public:
    int GetTypeId() const override { return 1; }
};

class DataTypeControlData : public DataType
{
public:
    int GetTypeId() const override { return 2; }
};

// One object that travels through a pipeline: a media unit or a control unit,
// in band with the media. Units are made on the heap, held by shared pointer
// and not changed after they have been pushed, so any thread may read one.
class Data
{
public:
    virtual ~Data() = default;
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    virtual const DataType& GetDataType() const = 0;
    virtual int GetKind() const = 0;
    // A new unit of the same class with this unit's contents; the caller owns it.
    virtual Data* Clone() const = 0;
    // A new unit of the same class and format, without contents.
    virtual Data* CreateEmpty() const = 0;
    // Copies time stamp, content state and sequence number; subclasses call
    // their base's version first and then copy their own fields.
    virtual void CopyFrom(const Data& other);

    std::int64_t GetTimeStamp() const { return m_timeStamp; }
    void SetTimeStamp(std::int64_t microseconds) { m_timeStamp = microseconds; }
    std::int32_t GetContentState() const { return m_contentState; }
    void SetContentState(std::int32_t state) { m_contentState = state; }
    std::int32_t GetSequenceNumber() const { return m_sequenceNumber; }
    void SetSequenceNumber(std::int32_t number) { m_sequenceNumber = number; }

protected:
    Data() = default;

private:
    std::int64_t m_timeStamp = 0;
    std::int32_t m_contentState = 0;
    std::int32_t m_sequenceNumber = 0;
};

}  // namespace MultimediaPipeline
