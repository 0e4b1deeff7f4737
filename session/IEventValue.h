#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/bytes/ByteArrayTuple.h"

namespace klshared
{

// One typed value of an event's property set. The kind is fixed when the
// value is made: 1 bool, 2 int, 3 64-bit int, 4 float, 5 wide string,
// 6 byte buffer, 8 unsigned int (7 is not used). Immutable; any thread.
class IEventValue
{
public:
    enum Kind : std::int32_t
    {
        KindBool = 1,
        KindInt = 2,
        KindInt64 = 3,
        KindFloat = 4,
        KindString = 5,
        KindBuffer = 6,
        KindUInt = 8,
    };

    virtual ~IEventValue() = default;
    std::int32_t GetKind() const { return m_kind; }

protected:
    explicit IEventValue(std::int32_t kind) : m_kind(kind) {}

private:
    const std::int32_t m_kind;
};

// The value class of one kind.
template <typename T, std::int32_t ValueKind>
class CEventValue final : public IEventValue
{
public:
    using ValueType = T;
    static constexpr std::int32_t kKind = ValueKind;

    explicit CEventValue(T value) : IEventValue(ValueKind), m_value(std::move(value)) {}
    const T& GetValue() const { return m_value; }

private:
    const T m_value;
};

using CEventValueBool = CEventValue<bool, IEventValue::KindBool>;
using CEventValueInt = CEventValue<std::int32_t, IEventValue::KindInt>;
using CEventValueInt64 = CEventValue<std::int64_t, IEventValue::KindInt64>;
using CEventValueFloat = CEventValue<float, IEventValue::KindFloat>;
using CEventValueString = CEventValue<std::wstring, IEventValue::KindString>;
using CEventValueBuffer = CEventValue<klhelper::ByteArrayTuple, IEventValue::KindBuffer>;
using CEventValueUInt = CEventValue<std::uint32_t, IEventValue::KindUInt>;

}  // namespace klshared
