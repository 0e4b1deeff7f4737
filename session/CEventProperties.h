#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "session/IEventValue.h"

namespace klshared
{

// The property set of one event: one typed value per property key; setting a
// key again replaces its value. The raiser fills the set before it raises
// the event; handlers only read it, so it carries no lock: fill it on one
// thread, then share it read-only.
class CEventProperties
{
public:
    // Stores the value under the key (an empty pointer removes the key).
    // The kinds 4 (float) and 6 (byte buffer) have no typed setter and are
    // stored through this.
    void SetValue(std::int32_t key, std::shared_ptr<const IEventValue> value);

    bool SetBool(std::int32_t key, bool value);
    bool SetInt(std::int32_t key, std::int32_t value);
    bool SetInt64(std::int32_t key, std::int64_t value);
    bool SetString(std::int32_t key, const std::wstring& value);
    bool SetUInt(std::int32_t key, std::uint32_t value);

    bool HasValue(std::int32_t key) const;
    // The stored value; empty when the key holds none.
    std::shared_ptr<const IEventValue> GetValue(std::int32_t key) const;

    // The stored value when the key holds one of the getter's kind, else
    // false, 0, an empty text or an empty buffer.
    bool GetBool(std::int32_t key) const;
    std::int32_t GetInt(std::int32_t key) const;
    std::int64_t GetInt64(std::int32_t key) const;
    float GetFloat(std::int32_t key) const;
    std::wstring GetString(std::int32_t key) const;
    klhelper::ByteArrayTuple GetBuffer(std::int32_t key) const;
    std::uint32_t GetUInt(std::int32_t key) const;

private:
    template <typename ValueClass>
    typename ValueClass::ValueType Get(std::int32_t key) const;
    template <typename ValueClass>
    bool Set(std::int32_t key, typename ValueClass::ValueType value);

    std::map<std::int32_t, std::shared_ptr<const IEventValue>> m_values;
};

}  // namespace klshared
