#include "session/CEventProperties.h"

#include <utility>

namespace klshared
{

template <typename ValueClass>
typename ValueClass::ValueType CEventProperties::Get(std::int32_t key) const
{
    const auto found = m_values.find(key);
    const auto* value =
        found == m_values.end() ? nullptr : dynamic_cast<const ValueClass*>(found->second.get());
    return value ? value->GetValue() : typename ValueClass::ValueType();
}

template <typename ValueClass>
bool CEventProperties::Set(std::int32_t key, typename ValueClass::ValueType value)
{
    SetValue(key, std::make_shared<const ValueClass>(std::move(value)));
    return true;
}

void CEventProperties::SetValue(std::int32_t key, std::shared_ptr<const IEventValue> value)
{
    if (!value)
    {
        m_values.erase(key);
        return;
    }
    m_values[key] = std::move(value);
}

bool CEventProperties::SetBool(std::int32_t key, bool value)
{
    return Set<CEventValueBool>(key, value);
}

bool CEventProperties::SetInt(std::int32_t key, std::int32_t value)
{
    return Set<CEventValueInt>(key, value);
}

bool CEventProperties::SetInt64(std::int32_t key, std::int64_t value)
{
    return Set<CEventValueInt64>(key, value);
}

bool CEventProperties::SetString(std::int32_t key, const std::wstring& value)
{
    return Set<CEventValueString>(key, value);
}

bool CEventProperties::SetUInt(std::int32_t key, std::uint32_t value)
{
    return Set<CEventValueUInt>(key, value);
}

bool CEventProperties::HasValue(std::int32_t key) const
{
    return m_values.count(key) != 0;
}

std::shared_ptr<const IEventValue> CEventProperties::GetValue(std::int32_t key) const
{
    const auto found = m_values.find(key);
    return found == m_values.end() ? nullptr : found->second;
}

bool CEventProperties::GetBool(std::int32_t key) const
{
    return Get<CEventValueBool>(key);
}

std::int32_t CEventProperties::GetInt(std::int32_t key) const
{
    return Get<CEventValueInt>(key);
}

std::int64_t CEventProperties::GetInt64(std::int32_t key) const
{
    return Get<CEventValueInt64>(key);
}

float CEventProperties::GetFloat(std::int32_t key) const
{
    return Get<CEventValueFloat>(key);
}

std::wstring CEventProperties::GetString(std::int32_t key) const
{
    return Get<CEventValueString>(key);
}

klhelper::ByteArrayTuple CEventProperties::GetBuffer(std::int32_t key) const
{
    return Get<CEventValueBuffer>(key);
}

std::uint32_t CEventProperties::GetUInt(std::int32_t key) const
{
    return Get<CEventValueUInt>(key);
}

}  // namespace klshared
